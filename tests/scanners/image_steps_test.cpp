// The image steps between a sensor and the application: border cropping, and the
// Ethentica flip and 403 → 500 dpi resampling.
#include <gtest/gtest.h>

#include <vector>

#include "scanners/core/crop_borders.h"
#include "scanners/ethentica/resample_403.h"

namespace dactyra::scanners {
namespace {

struct CropCase {
  const char* name;
  int32_t width, height;
  std::vector<uint8_t> pixels;
  int32_t expected_width, expected_height;
  std::vector<uint8_t> expected;
};

TEST(CropBordersTest, PeelsUniformMarginsOnly) {
  const std::vector<CropCase> cases = {
      {"ring around a 3x3 block",
       5,
       5,
       {255, 255, 255, 255, 255,  //
        255, 1,   2,   3,   255,  //
        255, 4,   5,   6,   255,  //
        255, 7,   8,   9,   255,  //
        255, 255, 255, 255, 255},
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // After the first pass every remaining column holds one sample, so all collapse.
      {"ring around one row of two values",
       4,
       3,
       {255, 255, 255, 255,  //
        255, 10, 20, 255,    //
        255, 255, 255, 255},
       0,
       0,
       {}},
      {"one value everywhere", 3, 2, {7, 7, 7, 7, 7, 7}, 0, 0, {}},
      {"nothing uniform", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"dark margin on the left only", 3, 2, {0, 1, 2, 0, 3, 4}, 2, 2, {1, 2, 3, 4}},
  };
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels = c.pixels;
    int32_t width = c.width, height = c.height;
    CropBorders(width, height, pixels.data());
    EXPECT_EQ(width, c.expected_width);
    EXPECT_EQ(height, c.expected_height);
    pixels.resize(static_cast<size_t>(width) * height);
    EXPECT_EQ(pixels, c.expected);
  }
}

TEST(EthenticaResampleTest, WeightsAreTheCubicBSplineAtTheFourPhases) {
  const ethentica::PhaseWeights expected = {
      {{166, 666, 166, 0}, {1, 278, 632, 87}, {9, 406, 545, 38}, {32, 527, 427, 12}}};
  EXPECT_EQ(ethentica::BSplineWeights(), expected);
}

TEST(EthenticaResampleTest, SensorSizeBecomes500Dpi) {
  EXPECT_EQ(ethentica::ResampledSize(256), 317);
  EXPECT_EQ(ethentica::ResampledSize(360), 446);
}

TEST(EthenticaResampleTest, OuterRingIsCopiedAndTheInsideFiltered) {
  const int32_t width = 12, height = 10;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 % 251);
  const int32_t out_width = ethentica::ResampledSize(width);
  const int32_t out_height = ethentica::ResampledSize(height);
  std::vector<uint8_t> out(static_cast<size_t>(out_width) * out_height);
  ethentica::ResampleTo500(raw.data(), width, height, out.data());

  auto source = [&](int32_t x, int32_t y) { return raw[static_cast<size_t>(y) * width + x]; };
  auto output = [&](int32_t j, int32_t i) { return out[static_cast<size_t>(i) * out_width + j]; };
  // Output (j, i) reads source (j × 100 / 124, i × 100 / 124).
  EXPECT_EQ(output(0, 0), source(0, 0));
  EXPECT_EQ(output(out_width - 1, 5), source((out_width - 1) * 100 / 124, 5 * 100 / 124));
  EXPECT_EQ(output(5, out_height - 1), source(5 * 100 / 124, (out_height - 1) * 100 / 124));
  // Inside, phase 0 of both axes weighs the 3 × 3 neighbourhood 166/666/166.
  const int32_t j = 4, i = 4;  // x = y = 3, both phases 0
  int64_t sum = 0;
  const int32_t w[] = {166, 666, 166};
  for (int32_t u = -1; u <= 1; ++u) {
    for (int32_t v = -1; v <= 1; ++v) sum += int64_t{source(3 + v, 3 + u)} * w[u + 1] * w[v + 1];
  }
  EXPECT_EQ(output(j, i), sum / 1000000);
}

TEST(EthenticaResampleTest, FlipSwapsRowsTopToBottom) {
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ethentica::FlipRows(pixels.data(), 3, 3);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

}  // namespace
}  // namespace dactyra::scanners
