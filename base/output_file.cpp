#include "base/output_file.h"

namespace dactyra {

COutputFile::COutputFile(const std::string& file_name)
    : file_(std::fopen(file_name.c_str(), "w")) {}

COutputFile::~COutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool COutputFile::Close() {
  if (file_ == nullptr) return false;
  std::FILE* const file = file_;
  file_ = nullptr;
  return std::fclose(file) == 0;
}

}  // namespace dactyra
