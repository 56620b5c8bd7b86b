#include "extract/g_value.h"

#include <gtest/gtest.h>

namespace dactyra {
namespace {

TEST(ComputeG, IsZeroWithoutForegroundOrRidges) {
  EXPECT_EQ(ComputeG(Image(20, 20, 255), Image(20, 20, 0x80)), 0);
  EXPECT_EQ(ComputeG(Image(20, 20, 255), Image(20, 20, 0)), 0);
  EXPECT_EQ(ComputeG(Image(20, 20, 0), Image(20, 20, 0)), 0);
}

TEST(ComputeG, CountsForegroundPixelsOnARidgeBorder) {
  // Left half black, right half white: columns 5 and 6 of the interior see both.
  Image binary(12, 8, 255);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 6; ++x) binary.at(x, y) = 0;
  }
  EXPECT_EQ(ComputeG(binary, Image(12, 8, 0)), 2 * 255 / 10);

  // Background pixels are left out of both counts.
  Image s(12, 8, 0);
  for (int y = 0; y < 8; ++y) s.at(5, y) = 0x80 | 3;
  EXPECT_EQ(ComputeG(binary, s), 1 * 255 / 9);

  // Stripes two pixels wide: every pixel lies on a border.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) binary.at(x, y) = (x / 2) % 2 ? 255 : 0;
  }
  EXPECT_EQ(ComputeG(binary, Image(12, 8, 0)), 255);
}

}  // namespace
}  // namespace dactyra
