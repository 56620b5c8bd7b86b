// A file the program writes, closed on every way out. Close tells whether everything written
// reached the file: a full disk shows only there, when the last buffer is flushed.
#pragma once

#include <cstdio>
#include <string>

namespace dactyra {

class COutputFile {
 public:
  // Opens the file for writing text, created or emptied; IsOpen tells whether it worked.
  explicit COutputFile(const std::string& file_name);
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;
  // Closes a file still open, without a word about its failure (call Close to see it).
  ~COutputFile();

  bool IsOpen() const { return file_ != nullptr; }
  std::FILE* Get() const { return file_; }
  // Closes the file; false when it was not open or the close failed.
  bool Close();

 private:
  std::FILE* file_;
};

}  // namespace dactyra
