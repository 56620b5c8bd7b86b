#include "tests/imaging/test_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dactyra::testing {

bool ReadPgm(const std::string& path, CGrayImage& image) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int max_value = 0;
  if (!(file >> magic >> width >> height >> max_value) || magic != "P5" || max_value != 255) {
    return false;
  }
  file.get();  // the single white space after the header
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  if (!file.read(reinterpret_cast<char*>(pixels.data()),
                 static_cast<std::streamsize>(pixels.size()))) {
    return false;
  }
  image.Assign(width, height, pixels.data());
  return true;
}

CGrayImage Pattern(int32_t width, int32_t height) {
  CGrayImage image;
  image.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      image.SetPixel(x, y, static_cast<uint8_t>((x * 7 + y * 13) % 256));
    }
  }
  return image;
}

std::string TempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : test) {
    if (c == '/') c = '_';
  }
  return (std::filesystem::temp_directory_path() /
          ("dactyra_" + std::to_string(getpid()) + "_" + test + "_" + name))
      .string();
}

std::string FirstDifference(const CGrayImage& got, const CGrayImage& expected) {
  std::ostringstream out;
  if (got.Width() != expected.Width() || got.Height() != expected.Height()) {
    out << "size " << got.Width() << "x" << got.Height() << ", expected " << expected.Width() << "x"
        << expected.Height();
    return out.str();
  }
  for (int32_t y = 0; y < got.Height(); ++y) {
    for (int32_t x = 0; x < got.Width(); ++x) {
      if (got.GetPixel(x, y) != expected.GetPixel(x, y)) {
        out << "(" << x << ", " << y << "): got " << int{got.GetPixel(x, y)} << ", expected "
            << int{expected.GetPixel(x, y)};
        return out.str();
      }
    }
  }
  return std::string();
}

}  // namespace dactyra::testing
