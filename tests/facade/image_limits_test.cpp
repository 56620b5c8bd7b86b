// The largest side that extraction takes, computed before an image is decoded, against what
// extraction itself accepts and refuses.
#include "facade/image_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "dactyra/engine.h"
#include "facade/engine_facade.h"

namespace dactyra {
namespace {

class LargestSide : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(EngineInitialize(), 0); }
  void TearDown() override { EngineFinalize(); }

  // Extraction's result for a white image of width x height at the resolution.
  static int32_t Extract(int32_t width, int32_t resolution, int32_t height = 40) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    return EngineExtract(width, height, pixels.data(), resolution, record.data(), &size, nullptr);
  }
};

TEST_F(LargestSide, IsTheLastSideExtractionTakes) {
  // Low resolutions keep the images small; 77 dpi does not divide evenly.
  for (const int32_t resolution : {kMinResolution, 77, 333}) {
    const int32_t side = LargestExtractableSide(resolution);
    EXPECT_NE(Extract(side, resolution), DACTYRA_E_IMAGE_SIZE) << resolution;
    EXPECT_EQ(Extract(side + 1, resolution), DACTYRA_E_IMAGE_SIZE) << resolution;
  }
}

TEST_F(LargestSide, FollowsTheParameterAndClampsTheResolution) {
  EXPECT_EQ(LargestExtractableSide(500), 2049);
  EXPECT_EQ(LargestExtractableSide(1), LargestExtractableSide(kMinResolution));
  EXPECT_EQ(LargestExtractableSide(100000), LargestExtractableSide(kMaxResolution));
  SetEngineInt(10099, 100);  // the largest working side
  EXPECT_EQ(LargestExtractableSide(kMinResolution), 20);
  EXPECT_NE(Extract(20, kMinResolution, 10), DACTYRA_E_IMAGE_SIZE);
  EXPECT_EQ(Extract(21, kMinResolution, 10), DACTYRA_E_IMAGE_SIZE);
}

}  // namespace
}  // namespace dactyra
