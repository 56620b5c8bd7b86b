#include "tests/scanners/scanner_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "scanners/core/runtime_lock.h"
#include "scanners/core/vendor_library.h"

namespace dactyra::scanners::testing {

ScannerFolder::ScannerFolder() {
  char pattern[] = "/tmp/dactyra-scanners-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("can not create a test folder");
  path_ = pattern;
  std::filesystem::create_directory(LockFolder());
}

ScannerFolder::~ScannerFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScannerFolder::AddLibrary(const std::string& source, const std::string& target) {
  std::filesystem::copy_file(std::string(DACTYRA_STANDIN_DIR) + "/lib" + source + ".so",
                             path_ + "/lib" + target + ".so",
                             std::filesystem::copy_options::overwrite_existing);
}

void ScannerFolder::AddEthenticaKit() {
  for (const char* name : {"FPMAPI", "FPMDdil", "FPMCommon"}) AddLibrary(name, name);
}

void ScannerFolder::Remove(const std::string& file) {
  std::filesystem::remove(path_ + "/" + file);
}

void ScannerFolder::WriteText(const std::string& file, const std::string& text) {
  std::ofstream(path_ + "/" + file, std::ios::binary) << text;
}

void ScannerFolder::WritePgm(const std::string& file, int32_t width, int32_t height,
                             const std::vector<uint8_t>& pixels) {
  std::ofstream out(path_ + "/" + file, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size()));
}

void ScannerFolder::Use() const {
  SetVendorLibraryFolder(path_);
  SetRuntimeLockFolder(LockFolder());
}

std::vector<uint8_t> TwoToneFrame(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t base = y < height / 2 ? 30 : 200;
      pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(base + (x * 7 + y * 3) % 23);
    }
  }
  return pixels;
}

}  // namespace dactyra::scanners::testing
