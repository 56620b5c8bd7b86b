"""Galleries: records in and out, database files shared with the dactyra tool, and files that
can not be written or read."""

import os
import sqlite3
import subprocess

import pytest

import dactyra
from conftest import SAMPLE_NAMES, demo_image

TOOL = os.environ["DACTYRA_TOOL"]


def gallery_of(templates):
    gallery = dactyra.Gallery()
    for name in SAMPLE_NAMES:
        assert gallery.add(name[:3], templates[name]) == len(gallery) - 1
    return gallery


def test_records_come_back_as_they_went_in(templates):
    gallery = gallery_of(templates)
    assert len(gallery) == len(SAMPLE_NAMES)
    for index, name in enumerate(SAMPLE_NAMES):
        record = gallery[index]
        assert (record.index, record.finger_id) == (index, name[:3])
        assert record.template == templates[name]
    assert gallery[-1].index == len(SAMPLE_NAMES) - 1
    with pytest.raises(IndexError):
        gallery[len(SAMPLE_NAMES)]


def test_a_saved_gallery_loads_with_every_record_and_identifies_alike(templates, tmp_path):
    gallery = gallery_of(templates)
    path = tmp_path / "gallery.db"
    gallery.save(path)
    # Written beside the name and renamed: nothing else is left in the folder.
    assert os.listdir(tmp_path) == ["gallery.db"]
    loaded = dactyra.Gallery.load(path)
    assert [(r.finger_id, bytes(r.template)) for r in (loaded[k] for k in range(len(loaded)))] == \
           [(name[:3], bytes(templates[name])) for name in SAMPLE_NAMES]
    for name in SAMPLE_NAMES:
        expected = [(c.index, c.similarity) for c in gallery.identify(templates[name], top=6)]
        assert [(c.index, c.similarity) for c in loaded.identify(templates[name], top=6)] == \
               expected


def test_the_tool_reads_a_saved_gallery_and_a_gallery_loads_the_tools_database(templates,
                                                                                 tmp_path):
    saved = tmp_path / "saved.db"
    gallery_of(templates).save(saved)
    info = subprocess.run([TOOL, "db", "info", "--db", str(saved)], capture_output=True,
                          text=True, check=True).stdout
    assert "Records: 6" in info.splitlines(), info

    enrolled = tmp_path / "enrolled.db"
    subprocess.run([TOOL, "enroll", "--db", str(enrolled), "--finger-id", "101",
                    demo_image("101_3")], capture_output=True, check=True)
    loaded = dactyra.Gallery.load(enrolled)
    assert len(loaded) == 1 and loaded[0].finger_id == "101"
    assert loaded[0].template == templates["101_3"]


def test_saving_over_a_file_needs_overwrite(templates, tmp_path):
    path = tmp_path / "gallery.db"
    path.write_bytes(b"someone's file")
    with pytest.raises(FileExistsError):
        gallery_of(templates).save(path)
    assert path.read_bytes() == b"someone's file"
    gallery_of(templates).save(path, overwrite=True)
    assert len(dactyra.Gallery.load(path)) == len(SAMPLE_NAMES)


@pytest.mark.parametrize("call, error, text", [
    (lambda g, t, p: dactyra.Gallery.load(p / "missing.db"), FileNotFoundError, "missing.db"),
    (lambda g, t, p: dactyra.Gallery.load(p), IsADirectoryError, ""),
    (lambda g, t, p: dactyra.Gallery.load(write(p / "text.db", b"not a database\n" * 100)),
     dactyra.DatabaseError, "Can not open database"),
    (lambda g, t, p: g.save(p / "no such folder" / "gallery.db"), FileNotFoundError,
     "no such folder"),
    (lambda g, t, p: g.add("x" * 51, t), ValueError, "at most 50"),
], ids=["missing file", "folder", "not a database", "missing folder", "long finger ID"])
def test_files_and_records_that_do_not_fit_raise(templates, tmp_path, call, error, text):
    with pytest.raises(error) as raised:
        call(dactyra.Gallery(), templates["101_1"], tmp_path)
    assert text in str(raised.value)


def write(path, data):
    path.write_bytes(data)
    return path


def test_a_finger_id_that_is_not_utf8_in_a_file_reads_as_replacement_characters(templates,
                                                                                 tmp_path):
    path = tmp_path / "other.db"
    gallery_of(templates).save(path)
    with sqlite3.connect(path) as connection:
        # Another program's row: "L", a lone lead byte, "(".
        connection.execute("UPDATE Fingerprints SET FingerID = CAST(x'4cc328' AS TEXT) "
                           "WHERE ID = 1")
    try:
        loaded = dactyra.Gallery.load(path)
    except dactyra.DatabaseError as refused:
        # The database may refuse such a file outright; then it says so.
        assert "Can not open database" in str(refused)
        return
    assert loaded[0].finger_id == "L\ufffd("
    assert loaded.identify(templates[SAMPLE_NAMES[0]], use_g=False)[0].finger_id == "L\ufffd("
