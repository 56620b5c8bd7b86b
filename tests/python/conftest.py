"""Shared fixtures: the shipped impressions, their templates, and the engine's C API through
ctypes (libdactyra.so of the same build), which the module's results are held against."""

import ctypes
import os

import pytest

import dactyra

DEMO_IMAGES = os.environ["DACTYRA_DEMO_IMAGES"]
# A few shipped impressions: two fingers with several impressions each and one more finger.
SAMPLE_NAMES = ["101_1", "101_2", "101_3", "102_1", "102_2", "103_1"]


def demo_image(name):
    return os.path.join(DEMO_IMAGES, name + ".png")


class EngineApi:
    """The flat C API of libdactyra.so, called as a C program calls it."""

    MAX_FEATURES_SIZE = 22784
    MATCH_DETAILS_SMALL = 20

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        assert self.lib.EngineInitialize() >= 0

    def extract(self, pixels, dpi=500):
        height, width = pixels.shape
        buffer = ctypes.create_string_buffer(pixels.tobytes(), width * height)
        features = ctypes.create_string_buffer(self.MAX_FEATURES_SIZE)
        size = ctypes.c_int32(0)
        result = self.lib.EngineExtract(width, height, buffer, dpi, features,
                                        ctypes.byref(size), None)
        return result, features.raw[: size.value]

    def similarity(self, probe, candidate, raw=False):
        """The similarity of EngineVerify with the global context's parameters."""
        details = (ctypes.c_int32 * 5)(self.MATCH_DETAILS_SMALL)
        result = self.lib.EngineVerify(probe, candidate, details, None)
        assert result in (0, -1)
        return details[1]

    def identify(self, probe, candidates):
        """(result, similarity) of EngineIdentifyNext for each candidate, in order."""
        assert self.lib.EngineIdentifyStart(probe, None) == 0
        scores = []
        for candidate in candidates:
            details = (ctypes.c_int32 * 5)(self.MATCH_DETAILS_SMALL)
            scores.append((self.lib.EngineIdentifyNext(candidate, details, None), details[1]))
        assert self.lib.EngineIdentifyEnd(None) == 0
        return scores


@pytest.fixture(scope="session")
def engine_api():
    return EngineApi(os.environ["DACTYRA_ENGINE_LIBRARY"])


@pytest.fixture(scope="session")
def images():
    return {name: dactyra.read_image(demo_image(name)) for name in SAMPLE_NAMES}


@pytest.fixture(scope="session")
def templates(images):
    return {name: dactyra.extract(pixels) for name, pixels in images.items()}
