// Features records and temporary database files for the database tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra::test {

// A valid features record with the given G and a few minutiae varied by `seed`.
std::vector<uint8_t> MakeFeatures(uint8_t g, int seed = 0);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace dactyra::test
