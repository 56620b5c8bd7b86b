#include "tests/database/test_records.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "dactyra/engine.h"

namespace dactyra::test {

std::vector<uint8_t> MakeFeatures(uint8_t g, int seed) {
  Minutia minutiae[12] = {};
  const int count = 3 + seed % 9;
  for (int i = 0; i < count; ++i) {
    minutiae[i].x = 20 + 13 * i + seed % 7;
    minutiae[i].y = 30 + 17 * i + seed % 11;
    minutiae[i].type = 1 + i % 2;
    minutiae[i].direction = static_cast<uint8_t>((i * 37 + seed) % 240);
    minutiae[i].curvature = static_cast<uint8_t>((i * 5 + seed) % 255);
    minutiae[i].quality = static_cast<uint8_t>((i * 11 + seed) % 255);
  }
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size =
      FeaturesCompose(g, count, minutiae, 0, nullptr, 0, 0, nullptr, record.data());
  if (size <= 0) throw std::runtime_error("FeaturesCompose failed");
  record.resize(static_cast<size_t>(size));
  return record;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dactyra-db-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace dactyra::test
