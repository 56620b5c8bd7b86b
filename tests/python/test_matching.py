"""Verification and identification against the C API, the matching options, and the engine
working on several threads with the GIL released."""

import concurrent.futures
import itertools
import sys
import threading
import time

import pytest

import dactyra
from conftest import SAMPLE_NAMES

PAIRS = list(itertools.combinations(SAMPLE_NAMES, 2))

# Parameter ids and values of engine.h.
MATCHING_THRESHOLD, MATCHING_SPEED, MATCHING_LEVEL, USE_G = 200, 220, 210, 29005
SPEED_LOW, SPEED_HIGH = 0, 256


class GlobalParameters:
    """Parameters of the C API's global context, set for a block and restored after it."""

    def __init__(self, engine_api, **values):
        self.lib, self.values, self.saved = engine_api.lib, values, {}

    def __enter__(self):
        import ctypes
        for name, value in self.values.items():
            old = ctypes.c_int32()
            self.lib.EngineGetParameter(globals()[name], ctypes.byref(old), None)
            self.saved[name] = old.value
            assert self.lib.EngineSetParameter(globals()[name], value, None) >= 0

    def __exit__(self, *exception):
        for name, value in self.saved.items():
            self.lib.EngineSetParameter(globals()[name], value, None)


@pytest.mark.parametrize("options, parameters", [
    ({}, {}),
    ({"threshold": 0}, {"MATCHING_THRESHOLD": 0}),
    ({"speed": "low"}, {"MATCHING_SPEED": SPEED_LOW}),
    ({"speed": "low", "threshold": 30}, {"MATCHING_SPEED": SPEED_LOW, "MATCHING_THRESHOLD": 30}),
], ids=["defaults", "threshold 0", "speed low", "speed low threshold 30"])
def test_verification_gives_the_c_apis_similarity(templates, engine_api, options, parameters):
    with GlobalParameters(engine_api, **parameters):
        for a, b in PAIRS:
            match = dactyra.verify(templates[a], templates[b], **options)
            expected = engine_api.similarity(bytes(templates[a]), bytes(templates[b]))
            assert match.similarity == expected, (a, b)
            assert match.matched == (expected >= match.threshold)
            assert match.threshold == options.get("threshold", 48)


def test_a_standard_record_is_matched_on_minutiae_alone(templates, engine_api):
    imported = dactyra.Template.from_iso(templates["101_1"].to_iso())
    candidate = templates["101_2"]
    with GlobalParameters(engine_api, MATCHING_LEVEL=2, USE_G=0):
        expected = engine_api.similarity(bytes(imported), bytes(candidate))
    assert dactyra.verify(imported, candidate).similarity == expected
    assert dactyra.verify(imported, candidate, minutiae_only=True).similarity == expected


def test_match_details_describe_the_alignment(templates):
    template = templates["101_1"]
    itself = dactyra.verify(template, template)
    assert itself and itself.rotation == 0.0 and (itself.dx, itself.dy) == (0, 0)
    assert len(itself.pairs) > 0 and all(p == c for p, c in itself.pairs)
    genuine = dactyra.verify(template, templates["101_2"])
    assert genuine.pairs.shape[1] == 2 and len(genuine.pairs) > 0
    assert genuine.pairs[:, 0].max() < len(template.minutiae)
    assert genuine.pairs[:, 1].max() < len(templates["101_2"].minutiae)
    assert not dactyra.verify(template, templates["103_1"])


@pytest.mark.parametrize("call, text", [
    (lambda t: dactyra.verify(t, t, profile="bogus"), "unknown profile 'bogus': one of"),
    (lambda t: dactyra.verify(t, t, speed="medium"), "unknown speed 'medium'"),
    (lambda t: dactyra.verify(t, t, threshold=-1), "negative"),
    (lambda t: dactyra.Gallery().identify(t, mode="all"), "unknown mode 'all'"),
    (lambda t: dactyra.Gallery().identify(t, top=0), "top must be 1 or more"),
    (lambda t: dactyra.Gallery().identify(t, mode="first", top=2), "first match"),
    (lambda t: dactyra.Gallery().identify(t, threads=-1), "threads"),
    (lambda t: dactyra.Gallery().identify(t, percent=0), "percent must be 1..100"),
    (lambda t: dactyra.Gallery().identify(t, profile="bogus"), "unknown profile"),
], ids=["profile", "speed", "threshold", "mode", "top", "first with top", "threads", "percent",
        "identify profile"])
def test_wrong_options_raise_value_error(templates, call, text):
    with pytest.raises(ValueError, match=text):
        call(templates["101_1"])


def test_every_listed_profile_and_speed_is_taken(templates):
    assert "standard" in dactyra.PROFILES and dactyra.SPEEDS == ("low", "high")
    template = templates["101_1"]
    for profile in dactyra.PROFILES:
        for speed in dactyra.SPEEDS:
            assert dactyra.verify(template, template, profile=profile, speed=speed)


def gallery_of(templates, names):
    gallery = dactyra.Gallery()
    for name in names:
        gallery.add(name.split("_")[0], templates[name])
    return gallery


def test_identification_gives_the_c_apis_results(templates, engine_api):
    gallery = gallery_of(templates, SAMPLE_NAMES)
    records = [bytes(templates[name]) for name in SAMPLE_NAMES]
    for name in SAMPLE_NAMES:
        probe = templates[name]
        scores = engine_api.identify(bytes(probe), records)
        matched = [(k, s) for k, (result, s) in enumerate(scores) if result >= 0]
        best_first = sorted(matched, key=lambda item: -item[1])
        everything = gallery.identify(probe, use_g=False, top=len(records))
        assert [(c.index, c.similarity) for c in everything] == best_first
        assert [c.finger_id for c in everything] == [SAMPLE_NAMES[k][:3] for k, _ in best_first]
        first = gallery.identify(probe, mode="first", use_g=False)
        assert [(c.index, c.similarity) for c in first] == matched[:1]
        # In G order the same records are compared: the best similarity is the same.
        assert gallery.identify(probe)[0].similarity == best_first[0][1]


def test_identification_on_several_threads_gives_one_threads_results(templates):
    # Enough records for the work to be shared out, many of them equal (ties).
    names = SAMPLE_NAMES * 30
    gallery = gallery_of(templates, names)
    for probe in ("101_1", "102_2"):
        alone = gallery.identify(templates[probe], threads=1, top=len(names))
        for threads in (2, 5):
            shared = gallery.identify(templates[probe], threads=threads, top=len(names))
            assert [(c.index, c.similarity) for c in shared] == \
                   [(c.index, c.similarity) for c in alone]
        assert gallery.identify(templates[probe], mode="first", threads=4)[0].index == \
               gallery.identify(templates[probe], mode="first", threads=1)[0].index


def test_extraction_on_several_python_threads_gives_the_same_records(images, templates):
    work = list(images.items()) * 4
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        records = list(pool.map(lambda item: bytes(dactyra.extract(item[1])), work))
    assert records == [bytes(templates[name]) for name, _ in work]


class Ticker:
    """A Python thread that counts while it holds the GIL and sleeps between counts. With a
    switch interval longer than the test, it can count while the main thread runs only when
    the main thread gives the GIL up."""

    def __init__(self):
        self.count = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            self.count += 1
            time.sleep(0.0002)

    def __enter__(self):
        self.interval = sys.getswitchinterval()
        self.thread.start()
        time.sleep(0.01)
        sys.setswitchinterval(1000)
        return self

    def __exit__(self, *exception):
        self.stop.set()
        self.thread.join()
        sys.setswitchinterval(self.interval)


@pytest.mark.parametrize("work, repetitions", [
    (lambda t, g, i: dactyra.extract(i), 200),
    (lambda t, g, i: dactyra.verify(t, t), 20000),
    (lambda t, g, i: g.identify(t, threads=1, top=len(g)), 200),
], ids=["extract", "verify", "identify"])
def test_the_engine_works_without_the_gil(templates, images, work, repetitions):
    gallery = gallery_of(templates, SAMPLE_NAMES * 40)
    with Ticker() as ticker:
        before = ticker.count
        # Each call is a chance for the ticker to run; a call that keeps the GIL gives none.
        for _ in range(repetitions):
            work(templates["101_1"], gallery, images["101_1"])
            if ticker.count > before:
                break
        assert ticker.count > before
