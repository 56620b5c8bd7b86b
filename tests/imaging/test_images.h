// Helpers of the imaging tests: PGM files of expected pixels, temporary files and images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gray_image.h"

namespace dactyra::testing {

// Reads a binary PGM (P5, maxval 255); false when it is not one.
bool ReadPgm(const std::string& path, CGrayImage& image);
// An image whose pixel (x, y) is (x * 7 + y * 13) % 256.
CGrayImage Pattern(int32_t width, int32_t height);
// A file name in the temporary directory, unique to the running test.
std::string TempPath(const std::string& name);
// "(x, y): got a, expected b" for the first difference, or empty when equal.
std::string FirstDifference(const CGrayImage& got, const CGrayImage& expected);

}  // namespace dactyra::testing
