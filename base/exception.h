// The program's exception: one fixed message text ("Can not ...", "... index out of bounds").
#pragma once

#include <stdexcept>
#include <string>

namespace dactyra {

class CException : public std::runtime_error {
 public:
  explicit CException(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace dactyra
