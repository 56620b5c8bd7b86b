#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dactyra {

InputFile OpenInputFile(const std::string& file_name, std::string* why) {
  std::string reason;
  // Non-blocking until the kind is known: opening a pipe without writer waits otherwise.
  const int descriptor = ::open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
  } else {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      reason = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
      reason = "it is a folder";
    } else if (!S_ISREG(status.st_mode)) {
      reason = "it is not a regular file";
    } else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
      reason = std::strerror(errno);
    } else if (std::FILE* file = ::fdopen(descriptor, "rb")) {
      return InputFile(file);
    } else {
      reason = std::strerror(errno);
    }
    ::close(descriptor);
  }
  if (why != nullptr) *why = reason;
  return nullptr;
}

}  // namespace dactyra
