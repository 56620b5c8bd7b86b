"""The Dactyra fingerprint engine for Python.

>>> import dactyra
>>> probe = dactyra.extract("101_1.png", dpi=500)
>>> candidate = dactyra.extract(dactyra.read_image("101_2.png"))
>>> dactyra.verify(probe, candidate).similarity

Extraction takes a 2-D numpy.uint8 array or an image file; templates convert to and from
bytes and the standard minutiae records; a Gallery identifies a probe on several threads and
is saved to and loaded from fingerprint database files. The GIL is released while the engine
works, and engine failures raise EngineError with the engine's code and text.
"""

from ._dactyra import (
    ENGINE_VERSION,
    IMAGE_EXTENSIONS,
    MINUTIA_BIFURCATION,
    MINUTIA_ENDING,
    MINUTIA_UNKNOWN,
    PROFILES,
    SPEEDS,
    Candidate,
    DatabaseError,
    EngineError,
    Gallery,
    Match,
    Record,
    Template,
    __version__,
    extract,
    read_image,
    verify,
)

__all__ = [
    "ENGINE_VERSION",
    "IMAGE_EXTENSIONS",
    "MINUTIA_BIFURCATION",
    "MINUTIA_ENDING",
    "MINUTIA_UNKNOWN",
    "PROFILES",
    "SPEEDS",
    "Candidate",
    "DatabaseError",
    "EngineError",
    "Gallery",
    "Match",
    "Record",
    "Template",
    "extract",
    "read_image",
    "verify",
]
