"""What ships with the module: the type stubs name what the module has, the version is the
application's, and the example evaluates a folder as `dactyra evaluate` does."""

import ast
import os
import re
import subprocess
import sys

import dactyra

TOOL = os.environ["DACTYRA_TOOL"]


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stubs_name_every_public_name_and_member():
    stubs = ast.parse(open(os.path.join(os.path.dirname(dactyra.__file__), "__init__.pyi")).read())
    top, members = set(), {}
    for node in stubs.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = public(
                item.name if isinstance(item, ast.FunctionDef) else item.target.id
                for item in node.body if isinstance(item, (ast.FunctionDef, ast.AnnAssign)))
    assert public(top) - {"Path"} == set(dactyra.__all__)
    for name, stubbed in members.items():
        cls = getattr(dactyra, name)
        own = public(vars(cls)) - public(vars(RuntimeError)) if issubclass(cls, BaseException) \
            else public(vars(cls))
        if issubclass(cls, BaseException):
            own |= {"code", "text"} if name == "EngineError" else set()
        assert own == stubbed, name


def test_every_function_has_a_docstring():
    for name in dactyra.__all__:
        value = getattr(dactyra, name)
        if callable(value):
            assert (value.__doc__ or "").strip(), name


def test_the_version_is_the_applications():
    line = subprocess.run([TOOL, "version"], capture_output=True, text=True,
                          check=True).stdout.splitlines()[0]
    assert line == "DactyraDemo    Version " + dactyra.__version__
    assert dactyra.ENGINE_VERSION.startswith("Dactyra ")


def rates(output):
    """The EER and FNMR lines of an evaluation."""
    return [line for line in output.splitlines() if re.match(r"(EER|FNMR at FMR 1 %|FNMR at FMR 0\.1 %):", line)]


def test_the_example_evaluates_a_folder_as_the_tool_does(tmp_path):
    folder = os.environ["DACTYRA_DEMO_IMAGES"]
    picture = tmp_path / "evaluate.png"
    example = subprocess.run(
        [sys.executable, os.path.join(os.environ["DACTYRA_EXAMPLES"], "evaluate.py"), folder,
         "--out", str(picture)], capture_output=True, text=True, check=True).stdout
    tool = subprocess.run([TOOL, "evaluate", folder], capture_output=True, text=True,
                          check=True).stdout
    assert len(rates(example)) == 3
    assert rates(example) == rates(tool)
    for line in ("Genuine pairs", "Impostor pairs"):
        assert [l for l in example.splitlines() if l.startswith(line)] == \
               [l for l in tool.splitlines() if l.startswith(line)]
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_image_extensions_are_the_readers():
    # One extension for each of a format's masks ("*.a;*.b").
    assert {".bmp", ".png", ".tif"} <= set(dactyra.IMAGE_EXTENSIONS)
    assert all(extension.startswith(".") and ";" not in extension
               for extension in dactyra.IMAGE_EXTENSIONS)
