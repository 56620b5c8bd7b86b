// dactyra.Gallery: enrolled templates under finger IDs in the record store that
// identification walks, identified on several threads, saved to and loaded from the
// fingerprint database files the tool and the desktop program use.
#pragma once

#include <pybind11/pybind11.h>

namespace dactyra::python {

void RegisterGallery(pybind11::module_& module);

}  // namespace dactyra::python
