// dactyra.read_image and dactyra.extract: images through the project's image-format registry
// (every format it reads), features through the engine, the GIL released while it works.
#pragma once

#include <pybind11/pybind11.h>

namespace dactyra::python {

void RegisterExtraction(pybind11::module_& module);

}  // namespace dactyra::python
