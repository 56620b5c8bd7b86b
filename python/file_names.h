// Paths from Python as the operating system takes them.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace dactyra::python {

// str (in Python's file-system encoding, so that names which are not UTF-8 survive), bytes or
// os.PathLike; TypeError for anything else. Needs the GIL.
std::string FileName(const pybind11::object& path);

// Whether a value is one of the path types FileName takes.
bool IsPath(const pybind11::object& value);

}  // namespace dactyra::python
