#include "python/file_names.h"

namespace py = pybind11;

namespace dactyra::python {

std::string FileName(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

bool IsPath(const py::object& value) {
  return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
         py::hasattr(value, "__fspath__");
}

}  // namespace dactyra::python
