#!/usr/bin/python3
"""What the Python module adds to the engine's own time: extraction, verification and
identification through dactyra against the same calls of the C API through ctypes
(libdactyra.so of the same build), measured in alternating rounds.

    taskset -c CORE env PYTHONPATH=build/python /usr/bin/python3 bench/python/module_bench.py \\
        build/bin/libdactyra.so.1 [IMAGE_DIR]

IMAGE_DIR defaults to the FVC2002 DB1_B set in ../shared/data, else resources/demo.
Prints the median time per call of each side over the rounds, then the time to save a
gallery of 10,000 records to a database file and to load it again.
"""

import ctypes
import os
import statistics
import sys
import tempfile
import time

import dactyra

ROUNDS = 7


def images_of(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith((".tif", ".png")))
    return [dactyra.read_image(os.path.join(folder, n)) for n in names]


def timed(calls, count):
    start = time.perf_counter()
    calls()
    return (time.perf_counter() - start) / count * 1e6


def main():
    lib = ctypes.CDLL(sys.argv[1])
    assert lib.EngineInitialize() >= 0
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "..", "shared", "data",
                                                               "fvc2002", "DB1_B")
    if not os.path.isdir(folder):
        folder = os.path.join(root, "resources", "demo")
    images = images_of(folder)
    templates = [dactyra.extract(image) for image in images]
    records = [bytes(t) for t in templates]
    pixels = [i.tobytes() for i in images]
    features = ctypes.create_string_buffer(22784)
    size = ctypes.c_int32()
    details = (ctypes.c_int32 * 5)(20)
    gallery = dactyra.Gallery()
    for k, t in enumerate(templates):
        gallery.add(str(k), t)
    pairs = [(a, b) for a in range(len(records)) for b in range(a + 1, min(a + 9, len(records)))]

    def c_extract():
        # The engine writes its returned image over the pixels: each call gets a fresh copy,
        # as the module makes one.
        for image, data in zip(images, pixels):
            lib.EngineExtract(image.shape[1], image.shape[0],
                              ctypes.create_string_buffer(data, len(data)), 500, features,
                              ctypes.byref(size), None)

    def c_verify():
        for a, b in pairs:
            lib.EngineVerify(records[a], records[b], details, None)

    def c_identify():
        for probe in records[:8]:
            lib.EngineIdentifyStart(probe, None)
            for candidate in records:
                lib.EngineIdentifyNext(candidate, details, None)
            lib.EngineIdentifyEnd(None)

    cases = [
        ("extraction, per image", len(images), c_extract,
         lambda: [dactyra.extract(image) for image in images]),
        ("verification, per pair", len(pairs), c_verify,
         lambda: [dactyra.verify(templates[a], templates[b]) for a, b in pairs]),
        (f"identification against {len(records)} records, one thread, per probe", 8,
         c_identify,
         lambda: [gallery.identify(t, use_g=False, threads=1) for t in templates[:8]]),
    ]
    print(f"{len(images)} images of {folder}, {ROUNDS} alternating rounds")
    for name, count, c_side, module_side in cases:
        c_times, module_times = [], []
        for _ in range(ROUNDS):
            c_times.append(timed(c_side, count))
            module_times.append(timed(module_side, count))
        c_median, module_median = statistics.median(c_times), statistics.median(module_times)
        print(f"{name}: C API {c_median:.1f} us, module {module_median:.1f} us "
              f"(+{module_median - c_median:.1f} us)")

    large = dactyra.Gallery()
    for k in range(10000):
        large.add(str(k), templates[k % len(templates)])
    with tempfile.TemporaryDirectory(dir=root) as folder:
        path = os.path.join(folder, "gallery.db")
        saves, loads = [], []
        for _ in range(ROUNDS):
            saves.append(timed(lambda: large.save(path, overwrite=True), 1) / 1000)
            loads.append(timed(lambda: dactyra.Gallery.load(path), 1) / 1000)
    print(f"Gallery of 10,000 records: save {statistics.median(saves):.1f} ms, "
          f"load {statistics.median(loads):.1f} ms")


if __name__ == "__main__":
    main()
