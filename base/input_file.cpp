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

bool ReadFileBytes(const std::string& file_name, std::vector<uint8_t>& bytes, uint64_t max_bytes) {
  bytes.clear();
  const InputFile file = OpenInputFile(file_name);
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long length = std::ftell(file.get());
  if (length < 0 || static_cast<uint64_t>(length) > max_bytes) return false;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (length > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace dactyra
