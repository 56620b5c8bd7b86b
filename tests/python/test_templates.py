"""Templates: extraction against the C API, the minutiae table, the round trips through bytes,
pickle and the standard records, and what wrong input raises."""

import ctypes
import os
import pickle
import subprocess

import numpy as np
import pytest

import dactyra
from conftest import SAMPLE_NAMES, demo_image


class Minutia(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("type", ctypes.c_int32),
                ("direction", ctypes.c_uint8), ("curvature", ctypes.c_uint8),
                ("quality", ctypes.c_uint8), ("unused", ctypes.c_uint8)]


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_extraction_gives_the_c_apis_record(name, images, templates, engine_api):
    result, record = engine_api.extract(images[name])
    assert result == 0
    assert bytes(templates[name]) == record
    # From the file, through the image readers, the same record.
    assert bytes(dactyra.extract(demo_image(name))) == record


def test_a_profile_extracts_as_the_c_api_does_under_it(images, engine_api):
    # The matching profile parameter (400): 0 standard, 1 accurate, whose records also keep
    # the blocked orientations, so the two records differ.
    set_parameter = engine_api.lib.EngineSetParameter
    set_parameter.argtypes = [ctypes.c_int32, ctypes.c_ssize_t, ctypes.c_void_p]
    records = {}
    try:
        for profile, value in (("standard", 0), ("accurate", 1)):
            assert set_parameter(400, value, None) == 0
            result, records[profile] = engine_api.extract(images["101_1"])
            assert result == 0
    finally:
        set_parameter(400, 0, None)
    assert records["standard"] != records["accurate"]
    for profile, record in records.items():
        assert bytes(dactyra.extract(images["101_1"], profile=profile)) == record, profile
        assert bytes(dactyra.extract(demo_image("101_1"), profile=profile)) == record, profile
    assert bytes(dactyra.extract(images["101_1"])) == records["standard"]


def test_an_array_with_strides_is_read_in_its_logical_order(images, engine_api):
    flipped = images["101_1"][:, ::-1]
    _, record = engine_api.extract(np.ascontiguousarray(flipped))
    assert bytes(dactyra.extract(flipped)) == record


@pytest.mark.parametrize("stated, given, used", [
    (1000, 500, 1000),  # the resolution the file states is the one it was scanned at
    (None, 569, 569),   # a file that states none is extracted at the one given
])
def test_a_file_that_states_its_resolution_is_extracted_at_it(tmp_path, engine_api, stated,
                                                              given, used):
    wsq = tmp_path / "print.wsq"
    subprocess.run([os.environ["DACTYRA_TOOL"], "convert", demo_image("101_1"), str(wsq)]
                   + (["--dpi", str(stated)] if stated else []), check=True,
                   capture_output=True)
    template = dactyra.extract(wsq, dpi=given)
    assert template.dpi == used
    result, record = engine_api.extract(dactyra.read_image(wsq), dpi=used)
    assert result in (0, -103) and bytes(template) == record


def test_a_low_quality_image_keeps_its_record_and_says_so(engine_api):
    blank = np.full((300, 300), 255, np.uint8)
    result, record = engine_api.extract(blank)
    assert result == -103
    template = dactyra.extract(blank)
    assert template.low_quality and bytes(template) == record
    assert not dactyra.extract(demo_image("101_1")).low_quality


def test_the_minutiae_table_holds_the_records_minutiae(templates, engine_api):
    template = templates["101_1"]
    record = bytes(template)
    count = engine_api.lib.FeaturesGetMinutiaCount(record)
    minutiae = (Minutia * count)()
    assert engine_api.lib.FeaturesGetMinutiae(record, minutiae) >= 0
    table = template.minutiae
    assert table.dtype.names == ("x", "y", "direction", "type", "quality")
    assert len(table) == count > 0
    assert list(table["x"]) == [m.x for m in minutiae]
    assert list(table["y"]) == [m.y for m in minutiae]
    assert list(table["direction"]) == [m.direction * 1.5 for m in minutiae]
    assert list(table["type"]) == [m.type for m in minutiae]
    assert list(table["quality"]) == [m.quality for m in minutiae]
    assert set(table["type"]) <= {dactyra.MINUTIA_ENDING, dactyra.MINUTIA_BIFURCATION}


def test_bytes_and_pickle_give_the_same_template_back(templates):
    template = templates["102_1"]
    again = dactyra.Template.from_bytes(bytes(template))
    assert again == template and bytes(again) == bytes(template)
    unpickled = pickle.loads(pickle.dumps(template))
    assert unpickled == template
    assert (unpickled.dpi, unpickled.width, unpickled.height) == (500, 388, 374)


@pytest.mark.parametrize("to_standard, from_standard, direction_error", [
    # ISO's 360/256-degree units hold every engine direction exactly.
    ("to_iso", dactyra.Template.from_iso, 0.0),
    # ANSI's 2-degree units return within one engine unit of 1.5 degrees.
    ("to_ansi", dactyra.Template.from_ansi, 1.5),
])
def test_a_standard_record_keeps_the_minutiae(templates, to_standard, from_standard,
                                              direction_error):
    template = templates["101_2"]
    record = getattr(template, to_standard)()
    assert record[:4] == b"FMR\0"
    imported = from_standard(record)
    original, back = template.minutiae, imported.minutiae
    assert list(back["x"]) == list(original["x"]) and list(back["y"]) == list(original["y"])
    assert list(back["type"]) == list(original["type"])
    difference = np.abs((back["direction"] - original["direction"] + 180) % 360 - 180)
    assert difference.max() <= direction_error
    # The header states the image the template came from.
    assert (imported.dpi, imported.width, imported.height) == (500, 388, 374)
    # What the formats lack is gone, and matching knows it.
    assert imported.minutiae_only and not template.minutiae_only
    assert imported.g == 255


def read_text_file(tmp_path):
    path = tmp_path / "notes.png"
    path.write_text("not an image\n")
    return path


@pytest.mark.parametrize("call, error, text", [
    (lambda t, p: dactyra.Template.from_bytes(b""), dactyra.EngineError, "Invalid features"),
    # Trailing bytes would be stored and compared as part of the record.
    (lambda t, p: dactyra.Template.from_bytes(bytes(t) + b"\0"), dactyra.EngineError,
     "Invalid features"),
    (lambda t, p: dactyra.Template.from_iso(t.to_iso()[:-3]), ValueError, "record length"),
    (lambda t, p: dactyra.Template.from_iso(t.to_ansi()), ValueError, "ISO/IEC 19794-2"),
    (lambda t, p: dactyra.Template.from_iso(t.to_iso(), view=1), ValueError, "view"),
    (lambda t, p: dactyra.extract(np.zeros((10, 10), np.uint8)), dactyra.EngineError,
     "Illegal image size"),
    (lambda t, p: dactyra.extract(demo_image("101_1"), profile="fast"), ValueError,
     "unknown profile 'fast'"),
    (lambda t, p: dactyra.extract(demo_image("101_1"), dpi=20), dactyra.EngineError,
     "Illegal image resolution"),
    (lambda t, p: dactyra.extract(np.zeros((300, 300), np.float64)), TypeError, "uint8"),
    (lambda t, p: dactyra.extract(np.zeros((3, 300, 300), np.uint8)), ValueError,
     "2 dimensions"),
    (lambda t, p: dactyra.extract([[0, 1], [1, 0]]), TypeError, "numpy.uint8 array or a path"),
    (lambda t, p: dactyra.read_image(p / "missing.png"), FileNotFoundError, "missing.png"),
    (lambda t, p: dactyra.read_image(p), IsADirectoryError, ""),
    (lambda t, p: dactyra.read_image(read_text_file(p)), ValueError, "notes.png"),
    (lambda t, p: dactyra.extract(read_text_file(p)), ValueError, "Can not load image"),
], ids=["empty record", "trailing bytes", "truncated ISO", "ANSI read as ISO", "missing view",
        "tiny image", "unknown profile", "resolution", "float pixels", "three dimensions",
        "a list", "missing file", "folder", "text file read", "text file extracted"])
def test_wrong_input_raises_a_clear_error(templates, tmp_path, call, error, text):
    with pytest.raises(error) as raised:
        call(templates["101_1"], tmp_path)
    assert text in str(raised.value)


def test_an_engine_error_carries_the_engines_code_and_text():
    with pytest.raises(dactyra.EngineError) as raised:
        dactyra.extract(np.zeros((10, 10), np.uint8))
    assert (raised.value.code, raised.value.text) == (-102, "Illegal image size")
    assert isinstance(raised.value, RuntimeError)


def test_a_file_name_that_is_not_utf8_is_read(tmp_path, images):
    name = os.fsencode(tmp_path) + b"/print-\xff.png"
    with open(demo_image("101_1"), "rb") as source, open(name, "wb") as copy:
        copy.write(source.read())
    assert np.array_equal(dactyra.read_image(name), images["101_1"])
    assert np.array_equal(dactyra.read_image(os.fsdecode(name)), images["101_1"])
