// Thinning and its table on drawn bars and lines.
#include <gtest/gtest.h>

#include "common/vector_switch.h"
#include "extract/neighbourhood.h"
#include "extract/thinning.h"

namespace dactyra {
namespace {

Image Blank(int w, int h) {
  return Image(w, h, 255);
}

void Bar(Image& image, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) image.at(x, y) = 0;
}

int BlackCount(const Image& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.at(x, y) == 0;
  return n;
}

TEST(ThinningTableTest, TellingCodes) {
  EXPECT_TRUE(ThinningDeletes(124));  // upper row of a 2-pixel bar
  EXPECT_FALSE(ThinningDeletes(199));
  EXPECT_FALSE(ThinningDeletes(1));  // line ends
  EXPECT_FALSE(ThinningDeletes(16));
  EXPECT_FALSE(ThinningDeletes(0x44));  // inside a horizontal line
  EXPECT_EQ(RotatedCode(124), 199);
}

TEST(ThinningTest, OnePixelLinesAreKept) {
  Image image = Blank(20, 20);
  Bar(image, 2, 10, 17, 10);                                // horizontal
  Bar(image, 5, 2, 5, 9);                                   // vertical, touching it
  for (int i = 0; i < 6; ++i) image.at(10 + i, 2 + i) = 0;  // diagonal
  const Image before = image;
  Thin(image, 6, false);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.at(x, y), before.at(x, y)) << x << "," << y;
}

TEST(ThinningTest, TwoPixelBarLosesItsUpperRowInTheFirstSubIteration) {
  Image image = Blank(20, 8);
  Bar(image, 3, 3, 16, 4);
  Thin(image, 1, true);
  for (int x = 4; x <= 15; ++x) {
    EXPECT_EQ(image.at(x, 3), 255) << x;
    EXPECT_EQ(image.at(x, 4), 0) << x;
  }
}

struct BarCase {
  int thickness;
  bool first_only;
};

class ThickBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ThickBarTest, ThickBarsBecomeOnePixelWide) {
  const BarCase c = GetParam();
  Image image = Blank(40, 20);
  Bar(image, 5, 5, 34, 4 + c.thickness);
  Thin(image, 6, c.first_only);
  // Every column in the middle of the bar keeps exactly one black pixel.
  for (int x = 10; x < 30; ++x) {
    int black = 0;
    for (int y = 0; y < 20; ++y) black += image.at(x, y) == 0;
    EXPECT_EQ(black, 1) << "column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, ThickBarTest,
                         ::testing::Values(BarCase{2, false}, BarCase{3, false}, BarCase{5, false},
                                           BarCase{2, true}, BarCase{4, true}));

TEST(ThinningTest, PassLimitStopsEarly) {
  Image image = Blank(40, 30);
  Bar(image, 5, 5, 34, 24);  // 20 rows thick: needs many passes
  Image limited = image;
  Thin(limited, 1, false);
  Thin(image, 100, false);
  EXPECT_GT(BlackCount(limited), BlackCount(image));
  EXPECT_GT(BlackCount(image), 0);
}

// Black blobs of every shape: two pixels in three black, drawn from a fixed seed.
Image Speckles(int w, int h) {
  Image image;
  image.Allocate(w, h);
  uint32_t state = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      image.at(x, y) = (state >> 16) % 3 == 0 ? 255 : 0;
    }
  }
  return image;
}

// The neighbourhood codes of sixteen pixels at a time give the same skeleton as the codes
// of one pixel at a time, in both sub-iteration orders, at widths that leave a tail after
// the last group of sixteen.
class ThinningWidthTest : public ::testing::TestWithParam<int> {};

TEST_P(ThinningWidthTest, VectorAndPortableCodesGiveTheSameSkeleton) {
  const int w = GetParam(), h = 29;
  for (const bool first_only : {false, true}) {
    Image vector_result = Speckles(w, h);
    Image portable_result = Speckles(w, h);
    UseVectorInstructions(true);
    Thin(vector_result, 6, first_only);
    UseVectorInstructions(false);
    Thin(portable_result, 6, first_only);
    UseVectorInstructions(true);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(vector_result.at(x, y), portable_result.at(x, y)) << w << ": " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ThinningWidthTest, ::testing::Values(5, 18, 33, 47));

}  // namespace
}  // namespace dactyra
