// The image stages of extraction on small synthetic images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/vector_switch.h"
#include "extract/binarized_image.h"
#include "extract/block_orientations.h"
#include "extract/crop.h"
#include "extract/directional_kernels.h"
#include "extract/foreground_mask.h"
#include "extract/local_mean.h"
#include "extract/majority_smoothing.h"
#include "extract/margin_fill.h"
#include "extract/normalized_image.h"
#include "extract/orientation_rule.h"
#include "extract/oriented_smoothing.h"
#include "extract/pixel_orientations.h"
#include "extract/resampling.h"
#include "extract/segmentation.h"
#include "extract/smoothed_image.h"

namespace dactyra {
namespace {

Image Uniform(int w, int h, uint8_t value) {
  return Image(w, h, value);
}

// Sinusoid-like ridges of the given period: gray varies along (ux, uy) only.
Image Ridges(int w, int h, int ux, int uy, int period) {
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int phase = ((x * ux + y * uy) % period + period) % period;
      const int tri = phase < period / 2 ? phase : period - phase;  // 0..period/2
      image.at(x, y) = static_cast<uint8_t>(40 + tri * 170 * 2 / period);
    }
  }
  return image;
}

TEST(ResamplingTest, HalfSizeAveragesTwoByTwoBlocks) {
  const std::vector<uint8_t> pixels = {0, 1, 10, 20, 2, 3, 30, 41};
  Image out(2, 1);
  ResampleToWorking(pixels.data(), 4, 2, out);
  EXPECT_EQ(out.at(0, 0), (0 + 1 + 2 + 3 + 2) / 4);
  EXPECT_EQ(out.at(1, 0), (10 + 20 + 30 + 41 + 2) / 4);
}

TEST(ResamplingTest, SameSizeCopiesAndBilinearKeepsUniformImages) {
  std::vector<uint8_t> pixels(500 * 500, 77);
  pixels[3] = 5;
  Image same(500, 500);
  ResampleToWorking(pixels.data(), 500, 500, same);
  EXPECT_EQ(same.at(3, 0), 5);
  std::vector<uint8_t> flat(500 * 500, 77);
  Image quarter(125, 125);  // 1000 dpi: bilinear, not the 2 x 2 average
  ResampleToWorking(flat.data(), 500, 500, quarter);
  for (int y = 0; y < 125; ++y)
    for (int x = 0; x < 125; ++x) ASSERT_EQ(quarter.at(x, y), 77);
}

TEST(ResamplingTest, BilinearUsesHundredthsWithFiftyFiftyOnWholePositions) {
  // 3 -> 2 columns: output 0 at source 0 (b = 0 becomes 50/50 of columns 0 and 1), output 1
  // at source 1.5 (columns 1 and 2, 50/50).
  const std::vector<uint8_t> pixels = {0, 100, 200};
  Image out(2, 1);
  ResampleToWorking(pixels.data(), 3, 1, out);
  EXPECT_EQ(out.at(0, 0), 50);
  EXPECT_EQ(out.at(1, 0), 150);
}

TEST(ResamplingTest, NearestDoublesAndHalves) {
  Image in(2, 2);
  in.at(0, 0) = 1;
  in.at(1, 0) = 2;
  in.at(0, 1) = 3;
  in.at(1, 1) = 4;
  Image doubled(4, 4);
  ResampleNearest(in, doubled);
  EXPECT_EQ(doubled.at(1, 1), 1);
  EXPECT_EQ(doubled.at(2, 1), 2);
  EXPECT_EQ(doubled.at(3, 3), 4);
}

TEST(CropTest, WhiteImageStartsSixteenFromTheEndOnABlockBoundary) {
  const Image white = Uniform(100, 60, 255);
  const CropRect rect = FindCropRect(white, 30, 16);
  EXPECT_EQ(rect.x0, (100 - 16) / 8 * 8);
  EXPECT_EQ(rect.width, 16);
  EXPECT_EQ(rect.y0, (60 - 16) / 8 * 8);
  EXPECT_EQ(rect.height, 16);
}

TEST(CropTest, DarkRectangleIsFoundAndAligned) {
  Image image = Uniform(120, 100, 255);
  for (int y = 30; y < 61; ++y)
    for (int x = 21; x < 50; ++x) image.at(x, y) = 0;
  const CropRect rect = FindCropRect(image, 30, 16);
  EXPECT_EQ(rect.x0, 16);
  EXPECT_EQ(rect.width, 40);  // 50 - 16 = 34, rounded up to 40
  EXPECT_EQ(rect.y0, 24);
  EXPECT_EQ(rect.height, 40);  // 61 - 24 = 37 -> 40
}

TEST(CropTest, WidthIsCappedAtTheImageEdge) {
  Image image = Uniform(44, 40, 255);
  for (int y = 0; y < 40; ++y) image.at(42, y) = 0;
  const CropRect rect = FindCropRect(image, 30, 16);
  EXPECT_EQ(rect.x0, 24);     // 42 is fewer than 16 from the end: 28, rounded down to 24
  EXPECT_EQ(rect.width, 20);  // 19 rounded up to 24, capped at 44 - 24
}

TEST(MarginFillTest, BrightMarginIsFilledFromThePrintEdge) {
  ExtractionParams params;
  Image image = Uniform(40, 20, 100);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 6; ++x) image.at(x, y) = 250;
  FillBrightMargins(image, params);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(image.at(x, y), 100) << x << "," << y;
}

TEST(MarginFillTest, ScanStopsAtTheFirstRowWithoutABrightMargin) {
  ExtractionParams params;
  Image image = Uniform(40, 20, 100);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 6; ++x) image.at(x, y) = y == 3 ? 100 : 250;
  FillBrightMargins(image, params);
  EXPECT_EQ(image.at(0, 2), 100);
  EXPECT_EQ(image.at(0, 3), 100);
  EXPECT_EQ(image.at(0, 4), 250);
  EXPECT_EQ(image.at(5, 19), 250);
}

TEST(BoxMeanTest, ClippedWindowsDivideByThePixelsInside) {
  Image image(5, 1);
  for (int x = 0; x < 5; ++x) image.at(x, 0) = static_cast<uint8_t>(10 * x);
  Image mean;
  BoxMean(image, 1, mean);
  EXPECT_EQ(mean.at(0, 0), 5);   // (0 + 10) / 2
  EXPECT_EQ(mean.at(2, 0), 20);  // (10 + 20 + 30) / 3
  EXPECT_EQ(mean.at(4, 0), 35);
  BoxMean(image, 100, mean);  // radius beyond the image
  EXPECT_EQ(mean.at(0, 0), 20);
}

TEST(UniformImageTest, EveryStageSeesNothing) {
  const Image p = Uniform(64, 48, 128);
  Image s;
  BoxMean(p, 2, s);
  NormalizeContrast(p, 64, s);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(s.at(x, y), 128);
  Image r;
  Smooth3x3(s, r);
  Grid<uint8_t> orientations, coherence;
  ComputeBlockOrientations(r, 70, orientations, coherence);
  ASSERT_EQ(orientations.width(), 8);
  ASSERT_EQ(orientations.height(), 6);
  SegmentBlocks(coherence, 70, orientations);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(coherence.at(x, y), 0);
      EXPECT_EQ(orientations.at(x, y), 255);
    }
  Image clarity;
  ComputePixelOrientations(r, 6, 70, s, clarity);
  ExtractionParams params;
  EXPECT_EQ(ComputeForegroundMask(clarity, params, nullptr, 0, s), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_TRUE(s.at(x, y) & 0x80);
}

TEST(SmoothingTest, WeightsInsideAndOnTheBorder) {
  Image image = Uniform(5, 5, 0);
  image.at(2, 2) = 120;
  image.at(0, 0) = 70;
  Image out;
  Smooth3x3(image, out);
  EXPECT_EQ(out.at(2, 2), 72);
  EXPECT_EQ(out.at(1, 1), 5 * (70 + 120) / 120);
  EXPECT_EQ(out.at(0, 0), 4 * 70 / 7);
  EXPECT_EQ(out.at(1, 0), 70 / 9);
}

TEST(OrientationRuleTest, IdealMomentsGiveTheRidgeOrientation) {
  EXPECT_EQ(RidgeOrientation(0, 1000, 0), 0);      // gradient vertical: horizontal ridges
  EXPECT_EQ(RidgeOrientation(1000, 0, 0), 60);     // vertical ridges
  EXPECT_EQ(RidgeOrientation(500, 500, 500), 90);  // gradient along (1, 1): ridges along (1, -1)
  EXPECT_EQ(RidgeOrientation(500, 500, -500), 30);
  EXPECT_EQ(RidgeOrientation(0, 0, 0), 30);  // no gradient: table entry (0, 0)
}

struct RidgeCase {
  int ux, uy, expected;
};

// The row versions of the orientation rule and the coherence (four pixels at a time with
// vector instructions) must give what the per-pixel rules give, at the rules' edges
// (terms of 49 and 50, equal terms, exact multiples of 36, zero moments, the largest moments)
// and over a spread of ordinary values.
TEST(OrientationRuleTest, RowVersionsMatchThePixelRules) {
  const int32_t largest = 1530 * 1530;
  std::vector<int32_t> xx, yy, xy;
  const int32_t edges[] = {0,   1,   24,   25,    36,    49,     50,      51,          99,
                           100, 144, 4095, 65025, 65026, 260100, 1000000, largest - 1, largest};
  for (const int32_t a : edges) {
    for (const int32_t b : edges) {
      for (const int32_t c : {0, 1, -1, 12, -12, 25, -25, 36, -36, 37, -37, largest, -largest}) {
        xx.push_back(a);
        yy.push_back(b);
        xy.push_back(c);
        xx.push_back(a);
        yy.push_back(a);  // equal terms
        xy.push_back(b / 2 * (c < 0 ? -1 : 1));
      }
    }
  }
  uint32_t state = 12345;
  auto next = [&state](int32_t bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 4) % static_cast<uint32_t>(bound + 1));
  };
  for (int i = 0; i < 20000; ++i) {
    const int32_t scale = i % 3 == 0 ? 3000 : i % 3 == 1 ? 200000 : largest;
    xx.push_back(next(scale));
    yy.push_back(next(scale));
    xy.push_back(next(scale) - scale / 2);
  }
  const int width = static_cast<int>(xx.size());
  const MomentRow row{xx.data(), yy.data(), xy.data()};
  for (const int threshold : {0, 10, 70, 400, 50000}) {
    std::vector<uint8_t> orientations(width), coherence(width);
    RidgeOrientationRow(row, width, orientations.data());
    CoherenceRow(row, width, threshold, coherence.data());
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(orientations[x], RidgeOrientation(xx[x], yy[x], xy[x]))
          << xx[x] << " " << yy[x] << " " << xy[x];
      ASSERT_EQ(coherence[x], Coherence(xx[x] / 36, yy[x] / 36, xy[x] / 36, threshold))
          << xx[x] << " " << yy[x] << " " << xy[x] << " threshold " << threshold;
    }
  }
}

class PixelOrientationTest : public ::testing::TestWithParam<RidgeCase> {};

TEST_P(PixelOrientationTest, SyntheticRidges) {
  const RidgeCase c = GetParam();
  const Image ridges = Ridges(64, 64, c.ux, c.uy, 8);
  Image s, clarity;
  ComputePixelOrientations(ridges, 6, 70, s, clarity);
  EXPECT_NEAR(s.at(32, 32), c.expected, 2);
  EXPECT_GT(clarity.at(32, 32), 200);
  Grid<uint8_t> blocks, coherence;
  ComputeBlockOrientations(ridges, 70, blocks, coherence);
  EXPECT_NEAR(blocks.at(4, 4), c.expected, 2);
  EXPECT_GT(coherence.at(4, 4), 200);
}

INSTANTIATE_TEST_SUITE_P(Orientations, PixelOrientationTest,
                         ::testing::Values(RidgeCase{0, 1, 0}, RidgeCase{1, 0, 60},
                                           RidgeCase{1, 1, 90}, RidgeCase{1, -1, 30}));

// A reproducible noisy image with ridge-like structure, so that moments, coherence and the
// mask take all kinds of values, including negative cross moments.
Image NoisyRidges(int w, int h) {
  Image image(w, h);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) % 90);
      const int phase = (x + 2 * y + (x * y) / 40) % 7;
      image.at(x, y) = static_cast<uint8_t>((phase < 3 ? 40 : 150) + noise);
    }
  }
  return image;
}

void DirectGradient(const Image& image, int x, int y, int64_t* gx, int64_t* gy) {
  *gx = *gy = 0;
  if (x < 1 || y < 1 || x >= image.width() - 1 || y >= image.height() - 1) return;
  auto at = [&](int i, int j) { return static_cast<int64_t>(image.at(i, j)); };
  *gx = 4 * (at(x + 1, y) - at(x - 1, y)) + at(x + 1, y + 1) + at(x + 1, y - 1) - at(x - 1, y + 1) -
        at(x - 1, y - 1);
  *gy = 4 * (at(x, y + 1) - at(x, y - 1)) + at(x + 1, y + 1) + at(x - 1, y + 1) - at(x + 1, y - 1) -
        at(x - 1, y - 1);
}

// The window stages run on running column sums and reciprocal divisions; every pixel must
// get exactly what the plain sums over its clipped window give, windows larger than the
// image included, with the vector instructions and with the portable loops.
class WindowStagesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseVectorInstructions(GetParam()); }
  void TearDown() override { UseVectorInstructions(true); }
};

TEST_P(WindowStagesTest, RunningSumsMatchDirectSumsOverClippedWindows) {
  const int w = 37, h = 29;
  const Image p = NoisyRidges(w, h);
  const int radius = 6;
  const int64_t area = (2 * radius + 1) * (2 * radius + 1);
  Image s, clarity;
  ComputePixelOrientations(p, radius, 70, s, clarity);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int64_t xx = 0, yy = 0, xy = 0;
      for (int j = y - radius; j <= y + radius; ++j) {
        for (int i = x - radius; i <= x + radius; ++i) {
          if (!p.Contains(i, j)) continue;
          int64_t gx, gy;
          DirectGradient(p, i, j, &gx, &gy);
          xx += gx * gx;
          yy += gy * gy;
          xy += gx * gy;
        }
      }
      const int64_t mxx = (xx + area / 2) / area, myy = (yy + area / 2) / area;
      const int64_t mxy = (xy + area / 2) / area;
      ASSERT_EQ(s.at(x, y), RidgeOrientation(mxx, myy, mxy)) << x << "," << y;
      ASSERT_EQ(clarity.at(x, y), Coherence(mxx / 36, myy / 36, mxy / 36, 70)) << x << "," << y;
    }
  }

  ExtractionParams params;
  params.mask_radius = 4;
  params.coherence_level = 100;
  Image masked = s;
  const int quality = ComputeForegroundMask(clarity, params, nullptr, 0, masked);
  int64_t clarity_sum = 0, foreground = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int clear = 0;
      for (int j = y - 4; j <= y + 4; ++j)
        for (int i = x - 4; i <= x + 4; ++i) clear += p.Contains(i, j) && clarity.at(i, j) > 100;
      const bool inside = clear > 81 / 2;
      ASSERT_EQ(masked.at(x, y), s.at(x, y) | (inside ? 0 : 0x80)) << x << "," << y;
      if (inside) {
        clarity_sum += clarity.at(x, y);
        ++foreground;
      }
    }
  }
  ASSERT_GT(foreground, 0);
  ASSERT_LT(foreground, w * h);
  EXPECT_EQ(quality, clarity_sum / foreground);

  for (const int deviation_radius : {3, 20, 64}) {
    Image mean, normalized;
    BoxMean(p, 2, mean);
    normalized = mean;
    NormalizeContrast(p, deviation_radius, normalized);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int64_t sum = 0, count = 0;
        for (int j = y - deviation_radius; j <= y + deviation_radius; ++j) {
          for (int i = x - deviation_radius; i <= x + deviation_radius; ++i) {
            if (!p.Contains(i, j)) continue;
            sum += std::abs(mean.at(i, j) - p.at(i, j));
            ++count;
          }
        }
        const int d = static_cast<int>(sum / count), m = mean.at(x, y), v = p.at(x, y);
        const int lo = std::max(m - d, 0), hi = std::min(m + d, 255);
        const int expected = lo == hi  ? v
                             : v <= lo ? 0
                             : v >= hi ? 255
                                       : (v - lo) * 255 / (hi - lo);
        ASSERT_EQ(normalized.at(x, y), expected) << deviation_radius << ": " << x << "," << y;
      }
    }
  }
}

// Box means of windows up to 65536 pixels divide in single precision, larger ones in
// integers: both must give the integer quotient of the clipped window's sum.
TEST_P(WindowStagesTest, BoxMeansOnBothSidesOfTheSinglePrecisionBound) {
  const int w = 300, h = 260;
  Image p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 256);
  }
  // Row sums of p for direct window sums.
  std::vector<int64_t> prefix(static_cast<size_t>(w + 1) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      prefix[static_cast<size_t>(y) * (w + 1) + x + 1] =
          prefix[static_cast<size_t>(y) * (w + 1) + x] + p.at(x, y);
    }
  }
  for (const int radius : {1, 127, 128, 140}) {  // areas 9, 65025, 66049 (clipped), 79524
    Image mean;
    BoxMean(p, radius, mean);
    for (int y = 0; y < h; y += 7) {
      for (int x = 0; x < w; x += 5) {
        const int x0 = std::max(0, x - radius), x1 = std::min(w - 1, x + radius);
        const int y0 = std::max(0, y - radius), y1 = std::min(h - 1, y + radius);
        int64_t sum = 0;
        for (int j = y0; j <= y1; ++j) {
          sum += prefix[static_cast<size_t>(j) * (w + 1) + x1 + 1] -
                 prefix[static_cast<size_t>(j) * (w + 1) + x0];
        }
        const int64_t count = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
        ASSERT_EQ(mean.at(x, y), sum / count) << radius << ": " << x << "," << y;
      }
    }
  }
}

// The box mean at the even pixels only (of a double-size map read at the single size) must be
// the full box mean there, whatever the parity of the sizes and on both sides of the single
// precision bound.
TEST_P(WindowStagesTest, BoxMeansAtEvenPixelsAreTheFullMeansThere) {
  struct Case {
    const char* why;
    int width, height, radius;
  };
  const Case cases[] = {
      {"even sizes, a small window", 40, 30, 2},
      {"odd sizes: the last column and row are even ones too", 41, 31, 3},
      {"a window wider than the image", 21, 17, 30},
      {"windows beyond the single-precision bound divide in integers", 300, 261, 140},
      {"one pixel", 1, 1, 1},
  };
  for (const Case& c : cases) {
    Image p(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        p.at(x, y) = static_cast<uint8_t>((x * 29 + y * 11 + x * y * 3) % 256);
      }
    }
    Image full, even;
    BoxMean(p, c.radius, full);
    BoxMeanOfEvenPixels(p, c.radius, even);
    ASSERT_EQ(even.width(), (c.width + 1) / 2) << c.why;
    ASSERT_EQ(even.height(), (c.height + 1) / 2) << c.why;
    for (int y = 0; y < even.height(); ++y) {
      for (int x = 0; x < even.width(); ++x) {
        ASSERT_EQ(even.at(x, y), full.at(2 * x, 2 * y)) << c.why << ": " << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, WindowStagesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Vector" : "Portable");
                         });

TEST(SegmentationTest, FourCoherentNeighboursAreNotEnough) {
  Grid<uint8_t> coherence(3, 3, 0);
  Grid<uint8_t> orientations(3, 3, 10);
  for (int i = 0; i < 4; ++i) coherence.at(i % 3, i / 3) = 200;
  SegmentBlocks(coherence, 70, orientations);
  EXPECT_EQ(orientations.at(1, 1), 255);
  Grid<uint8_t> five(3, 3, 10);
  coherence.at(1, 1) = 71;
  SegmentBlocks(coherence, 70, five);
  EXPECT_EQ(five.at(1, 1), 10);
}

TEST(DirectionalKernelTest, EveryKernelAveragesFiveSamplesSymmetrically) {
  for (int o = 0; o < 120; ++o) {
    const DirectionalKernel& k = kDirectionalKernels[o];
    int total = k.w0;
    ASSERT_GE(k.count, 2);
    ASSERT_LE(k.count, 6);
    for (int i = 0; i < k.count; ++i) {
      total += 2 * k.taps[i].w;
      EXPECT_LE(std::abs(k.taps[i].dx), 2);
      EXPECT_LE(std::abs(k.taps[i].dy), 2);
    }
    EXPECT_EQ(total, kDirectionalKernelTotal) << o;
    EXPECT_EQ(k.w0, kDirectionalKernels[(o + 60) % 120].w0) << o;
    if (o <= 60) {
      EXPECT_EQ(k.w0, kDirectionalKernels[60 - o].w0) << o;
    }
  }
  const DirectionalKernel& k15 = kDirectionalKernels[15];
  EXPECT_EQ(k15.w0, 5577);
  const DirectionalKernel& k90 = kDirectionalKernels[90];
  EXPECT_EQ(k90.w0, 5993);
  EXPECT_EQ(kDirectionalKernels[0].count, 2);
  EXPECT_EQ(kDirectionalKernels[45].count, 4);
  EXPECT_EQ(kDirectionalKernels[28].count, 6);
}

TEST(OrientedSmoothingTest, SmoothsAlongTheRidgeOnly) {
  // A vertical line: smoothing along orientation 60 (vertical) keeps it, along 0 spreads it.
  Image p = Uniform(16, 16, 200);
  for (int y = 0; y < 16; ++y) p.at(8, y) = 0;
  Image along = p, across = p;
  SmoothAlongOrientation(Image(16, 16, 60), along);
  SmoothAlongOrientation(Image(16, 16, 0), across);
  EXPECT_EQ(along.at(8, 8), 0);
  EXPECT_EQ(along.at(7, 8), 200);
  EXPECT_EQ(across.at(8, 8), 160);
  // Background bit is ignored; values of 120 and more take the 3 x 3 mean.
  Image masked = p;
  SmoothAlongOrientation(Image(16, 16, 60 | 0x80), masked);
  EXPECT_EQ(masked.at(8, 8), 0);
  Image mean = p;
  SmoothAlongOrientation(Image(16, 16, 120), mean);
  EXPECT_EQ(mean.at(8, 8), 200 * 6 / 9);
}

// The vector smoothing takes four pixels at a time with every kernel as a 5 x 5 matrix; it
// must give what the per-pixel kernels give, for every orientation, the background bit and
// the 3 x 3 mean, in image widths that leave 0 to 3 pixels after the last group of four.
// A gray pattern a * x + b * y + c * x * y (mod 256).
Image Pattern(int w, int h, int a, int b, int c) {
  Image image;
  image.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      image.at(x, y) = static_cast<uint8_t>((a * x + b * y + c * x * y) % 256);
  }
  return image;
}

// The vector orientation rule must give RidgeOrientation's result for window means anywhere
// in their range (each moment at most 1530^2 in magnitude), where its quotients are near
// integers and at the largest terms.
TEST(RidgeOrientationRowTest, VectorAndPortableRulesAgree) {
  constexpr int32_t kMax = 1530 * 1530;
  struct Range {
    int32_t limit;
    const char* why;
  };
  const Range ranges[] = {
      {60, "terms around the scaling bound of 50"},
      {5000, "small moments"},
      {kMax, "the whole range, the largest divisors"},
  };
  uint64_t state = 7;
  auto next = [&state](int32_t limit) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((state >> 33) % (static_cast<uint64_t>(limit) + 1));
  };
  for (const Range& range : ranges) {
    constexpr int kWidth = 4001;  // the last pixel after the groups of four
    std::vector<int32_t> xx(kWidth), yy(kWidth), xy(kWidth);
    for (int x = 0; x < kWidth; ++x) {
      xx[x] = next(range.limit);
      yy[x] = next(range.limit);
      xy[x] = next(range.limit) * (x % 2 == 0 ? 1 : -1);
    }
    // Exact ratios: xx - yy a multiple of 2 xy (a quotient with no remainder after rounding).
    for (int x = 0; x < kWidth; x += 3) {
      yy[x] = std::max(0, xx[x] - 2 * std::abs(xy[x]) * static_cast<int32_t>(x % 7));
    }
    std::vector<uint8_t> out(kWidth);
    UseVectorInstructions(true);
    RidgeOrientationRow({xx.data(), yy.data(), xy.data()}, kWidth, out.data());
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(out[x], RidgeOrientation(xx[x], yy[x], xy[x]))
          << range.why << ": " << xx[x] << " " << yy[x] << " " << xy[x];
    }
  }
}

// Sizes (width, height): the widths leave 0 to 3 pixels after the last group of four; the
// small ones put every pixel within two of a side, where the kernels are clipped.
class OrientedSmoothingWidthTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(OrientedSmoothingWidthTest, VectorAndPortableLoopsAgree) {
  const int w = GetParam().first, h = GetParam().second;
  const Image s = Pattern(w, h, 11, 17, 0);  // 0..255: mask bit, values of 120 and more
  Image vector_result = Pattern(w, h, 97, 31, 7);
  Image portable_result = Pattern(w, h, 97, 31, 7);
  UseVectorInstructions(true);
  SmoothAlongOrientation(s, vector_result);
  UseVectorInstructions(false);
  SmoothAlongOrientation(s, portable_result);
  UseVectorInstructions(true);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(vector_result.at(x, y), portable_result.at(x, y)) << w << ": " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, OrientedSmoothingWidthTest,
                         ::testing::Values(std::pair{7, 9}, std::pair{10, 9}, std::pair{11, 9},
                                           std::pair{12, 9}, std::pair{13, 9}, std::pair{37, 9},
                                           std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2},
                                           std::pair{4, 4}, std::pair{5, 5}, std::pair{6, 1},
                                           std::pair{13, 4}, std::pair{37, 3}));

// The window means of the gradient moments, with and without vector instructions, must be
// the same numbers: rounded, xy truncated towards zero on both signs, at the largest products.
TEST(WindowMomentsTest, VectorAndPortableMeansAgree) {
  // Random black and white pixels give the largest gradients of both signs.
  Image noise(23, 19);
  uint32_t state = 12345;
  for (int y = 0; y < noise.height(); ++y) {
    for (int x = 0; x < noise.width(); ++x) {
      state = state * 1103515245u + 12345u;
      noise.at(x, y) = (state >> 16) & 1 ? 255 : 0;
    }
  }
  struct Case {
    Image image;
    int radius;
    const char* why;
  };
  const Case cases[] = {
      {noise, 0, "a window of one pixel: no rounding"},
      {noise, 1, "small windows, clipped at every side"},
      {noise, 6, "the default radius"},
      {noise, 8, "the radius of the modes"},
      {noise, 13, "the largest window whose sums still fit 32 bits"},
      {noise, 15, "64-bit sums: the portable loop on both sides"},
      {Pattern(37, 11, 97, 31, 7), 6, "gray steps, a width leaving one pixel after fours"},
      {Ridges(30, 30, 1, 1, 7), 8, "diagonal ridges: xy of one sign over whole windows"},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> vector_means, portable_means;
    auto collect = [&](std::vector<int32_t>& out) {
      WindowMoments(c.image, c.radius, [&](int, const MomentRow& m) {
        for (int x = 0; x < c.image.width(); ++x) {
          out.insert(out.end(), {m.xx[x], m.yy[x], m.xy[x]});
        }
      });
    };
    UseVectorInstructions(true);
    collect(vector_means);
    UseVectorInstructions(false);
    collect(portable_means);
    UseVectorInstructions(true);
    EXPECT_EQ(vector_means, portable_means) << c.why;
  }
}

TEST(BinarizationTest, PixelEqualToItsMeanIsWhite) {
  const Image flat = Uniform(8, 8, 90);
  Image out;
  BinarizeLocalMean(flat, 2, out);
  EXPECT_EQ(out.at(4, 4), 255);
  Image dot = flat;
  dot.at(4, 4) = 80;
  BinarizeLocalMean(dot, 2, out);
  EXPECT_EQ(out.at(4, 4), 0);
  EXPECT_EQ(out.at(3, 4), 255);
}

TEST(BinarizationTest, DensityFactorsAreSymmetricWithPeriodSixty) {
  EXPECT_EQ(DensityFactor(0), 100);
  EXPECT_EQ(DensityFactor(30), 78);
  EXPECT_EQ(DensityFactor(11), 93);
  EXPECT_EQ(DensityFactor(49), 93);
  EXPECT_EQ(DensityFactor(71), 93);
  EXPECT_EQ(DensityFactor(119), 100);
  EXPECT_EQ(DensityFactor(120), 100);
}

TEST(BinarizationTest, AdaptiveBinarizationOfRidgesGivesRidgesAndDensity) {
  ExtractionParams params;
  Image p = Ridges(64, 64, 1, 0, 8);
  const Image s(64, 64, 60);
  Image u, v, density;
  BinarizeAdaptive(p, s, params, u, v, density);
  EXPECT_EQ(u.width(), 128);
  EXPECT_EQ(v.at(127, 127), 60);
  int black = 0;
  for (int x = 0; x < 64; ++x) black += p.at(x, 32) == 0;
  EXPECT_GT(black, 16);
  EXPECT_LT(black, 48);
  EXPECT_GT(density.at(32, 32), 0);
  Image plain = Ridges(64, 64, 1, 0, 8);
  BinarizePlain(plain, params);
  EXPECT_EQ(plain.at(0, 32), 0);  // the darkest column of the pattern
}

TEST(MajorityTest, RemovesSpecklesAndFillsHoles) {
  Image p = Uniform(9, 9, 255);
  p.at(4, 4) = 0;  // lone black pixel
  Image r;
  MajoritySmooth(p, r);
  EXPECT_EQ(r.at(4, 4), 255);
  Image q = Uniform(9, 9, 0);
  q.at(4, 4) = 255;  // lone white pixel in black
  MajoritySmooth(q, r);
  EXPECT_EQ(r.at(4, 4), 0);
  EXPECT_EQ(r.at(0, 0), 0);
}

}  // namespace
}  // namespace dactyra
