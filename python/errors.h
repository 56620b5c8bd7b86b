// How the module's failures reach Python: the engine's result codes as dactyra.EngineError
// (its code and text as attributes), the database's failures as dactyra.DatabaseError, and
// files that can not be read as the OSError Python code expects (FileNotFoundError, ...).
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dactyra::python {

// An engine result below zero; becomes dactyra.EngineError.
class EngineFailure : public std::runtime_error {
 public:
  explicit EngineFailure(int32_t code);
  int32_t Code() const { return code_; }
  const std::string& Text() const { return text_; }

 private:
  int32_t code_;
  std::string text_;
};

// A database that can not be opened, read or written; becomes dactyra.DatabaseError.
class DatabaseFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the operating system refused (errno set); becomes the matching OSError subclass
// with the file name.
class FileFailure : public std::runtime_error {
 public:
  FileFailure(int error_number, const std::string& file_name);
  int ErrorNumber() const { return error_number_; }
  const std::string& FileName() const { return file_name_; }

 private:
  int error_number_;
  std::string file_name_;
};

// Passes a result >= 0 through and raises EngineFailure for a negative one.
int32_t CheckEngine(int32_t result);

// Adds EngineError and DatabaseError to the module and translates the failures above.
void RegisterErrors(pybind11::module_& module);

}  // namespace dactyra::python
