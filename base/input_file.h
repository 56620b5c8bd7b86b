// Opening files that come from outside for reading: only regular files, and without waiting
// on a pipe that has no writer. A device such as /dev/zero or a pipe would be read without
// end, and a folder holds no content.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dactyra {

struct InputFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, InputFileCloser>;

// The file opened for binary reading, or null when it cannot be opened or is not a regular
// file; why (when given) then receives the reason: the system's ("No such file or
// directory"), "it is a folder" or "it is not a regular file".
InputFile OpenInputFile(const std::string& file_name, std::string* why = nullptr);

// Reads a whole regular file (a device or pipe is refused without waiting on it); false when
// it cannot be opened or read or is larger than max_bytes.
bool ReadFileBytes(const std::string& file_name, std::vector<uint8_t>& bytes,
                   uint64_t max_bytes = uint64_t{1} << 32);

}  // namespace dactyra
