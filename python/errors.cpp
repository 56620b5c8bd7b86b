#include "python/errors.h"

#include <cstring>

#include "facade/engine_facade.h"

namespace py = pybind11;

namespace dactyra::python {

EngineFailure::EngineFailure(int32_t code)
    : std::runtime_error("Dactyra error " + std::to_string(code) + ": " + EngineErrorText(code)),
      code_(code),
      text_(EngineErrorText(code)) {}

FileFailure::FileFailure(int error_number, const std::string& file_name)
    : std::runtime_error(std::strerror(error_number)),
      error_number_(error_number),
      file_name_(file_name) {}

int32_t CheckEngine(int32_t result) {
  if (result < 0) throw EngineFailure(result);
  return result;
}

void RegisterErrors(py::module_& module) {
  // The types live as long as the interpreter: the module is never unloaded.
  static py::exception<EngineFailure> engine_error(module, "EngineError", PyExc_RuntimeError);
  static py::exception<DatabaseFailure> database_error(module, "DatabaseError", PyExc_RuntimeError);
  engine_error.doc() =
      "An engine call failed: ``code`` is the engine's result code (DACTYRA_E_*), ``text`` its "
      "description.";
  database_error.doc() = "A fingerprint database file could not be opened, read or written.";
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const EngineFailure& error) {
      py::object instance = py::handle(engine_error.ptr())(error.what());
      instance.attr("code") = error.Code();
      instance.attr("text") = error.Text();
      PyErr_SetObject(engine_error.ptr(), instance.ptr());
    } catch (const DatabaseFailure& error) {
      PyErr_SetString(database_error.ptr(), error.what());
    } catch (const FileFailure& error) {
      // OSError(errno, text, name) makes the subclass of the errno: FileNotFoundError, ...
      // The name as Python spells file names, also those that are not UTF-8.
      const py::object name =
          py::module_::import("os").attr("fsdecode")(py::bytes(error.FileName()));
      py::object instance = py::reinterpret_borrow<py::object>(PyExc_OSError)(error.ErrorNumber(),
                                                                              error.what(), name);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    }
  });
}

}  // namespace dactyra::python
