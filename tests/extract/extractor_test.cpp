// The extraction driver: argument checks, working size, quality decision, returned image,
// and whole extractions of the FVC2002 B sets when they are present.
#include "extract/extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "tests/extract/fvc_images.h"

namespace dactyra {
namespace {

struct SizeCase {
  int width, height, dpi;
  int32_t expected;
};

class InputCheckTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(InputCheckTest, RejectsBadResolutionsAndSizes) {
  const SizeCase c = GetParam();
  std::vector<uint8_t> pixels(static_cast<size_t>(std::max(c.width, 1)) * std::max(c.height, 1),
                              255);
  auto out = std::make_unique<FeaturesData>();
  ExtractionParams params;
  params.return_quality = 1;
  const int32_t result =
      ExtractFeatures(params, c.width, c.height, pixels.data(), c.dpi, out.get());
  if (c.expected < 0) {
    EXPECT_EQ(result, c.expected);
  } else {
    EXPECT_GE(result, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputCheckTest,
                         ::testing::Values(SizeCase{500, 500, 49, DACTYRA_E_RESOLUTION},
                                           SizeCase{500, 500, 5001, DACTYRA_E_RESOLUTION},
                                           SizeCase{60, 60, 1000, DACTYRA_E_IMAGE_SIZE},
                                           SizeCase{2100, 400, 500, DACTYRA_E_IMAGE_SIZE},
                                           SizeCase{0, 400, 500, DACTYRA_E_IMAGE_SIZE},
                                           SizeCase{-400, 400, 500, DACTYRA_E_IMAGE_SIZE},
                                           SizeCase{64, 64, 1000,
                                                    0},  // 16 x 16, the smallest working size
                                           SizeCase{500, 500, 1000, 0},    // bilinear to 125 x 125
                                           SizeCase{2048, 100, 500, 0}));  // 1024 wide

TEST(ExtractorTest, NullArgumentsAreRejected) {
  std::vector<uint8_t> pixels(100 * 100, 255);
  auto out = std::make_unique<FeaturesData>();
  ExtractionParams params;
  EXPECT_EQ(ExtractFeatures(params, 100, 100, nullptr, 250, out.get()), DACTYRA_E_ARGUMENT_NULL);
  EXPECT_EQ(ExtractFeatures(params, 100, 100, pixels.data(), 250, nullptr),
            DACTYRA_E_ARGUMENT_NULL);
}

TEST(ExtractorTest, UniformImageIsLowQualityWithAnEmptyRecord) {
  ExtractionParams params;
  params.returned_image = 0;
  std::vector<uint8_t> pixels(200 * 160, 128);
  auto out = std::make_unique<FeaturesData>();
  EXPECT_EQ(ExtractFeatures(params, 200, 160, pixels.data(), 500, out.get()),
            DACTYRA_E_LOW_QUALITY);
  EXPECT_EQ(out->minutia_count, 0);
  EXPECT_EQ(out->g, 0);
  EXPECT_EQ(out->orientation_width, 0);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 128; }));
  params.return_quality = 1;
  params.returned_image = 1;
  EXPECT_EQ(ExtractFeatures(params, 200, 160, pixels.data(), 500, out.get()), 0);
  // Everything is background, so the returned image is white.
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 255; }));
}

TEST(ExtractorTest, CropOfAWhiteImageKeepsTheFullFrame) {
  ExtractionParams params;
  params.crop = 1;
  params.return_orientations = 1;
  params.returned_image = 1;
  std::vector<uint8_t> pixels(400 * 300, 255);
  auto out = std::make_unique<FeaturesData>();
  EXPECT_EQ(ExtractFeatures(params, 400, 300, pixels.data(), 500, out.get()),
            DACTYRA_E_LOW_QUALITY);
  EXPECT_EQ(out->orientation_width, 200 / 8);
  EXPECT_EQ(out->orientation_height, 150 / 8);
  EXPECT_EQ(out->orientations[0][0], 255);
}

// A drawn print: concentric rings, dark ridges on a light ground.
std::vector<uint8_t> DrawnPrint(int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 230);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      const int d2 = dx * dx + dy * dy;
      if (d2 > (w / 2 - 20) * (w / 2 - 20)) continue;
      int d = 0;
      while ((d + 1) * (d + 1) <= d2) ++d;
      const int phase = d % 10;
      pixels[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(phase < 5 ? 40 + phase * 30 : 40 + (10 - phase) * 30);
    }
  }
  return pixels;
}

TEST(ExtractorTest, DrawnPrintGivesAGoodQualityRidgeMap) {
  ExtractionParams params;
  params.return_quality = 1;
  std::vector<uint8_t> pixels = DrawnPrint(400, 400);
  auto out = std::make_unique<FeaturesData>();
  const int32_t quality = ExtractFeatures(params, 400, 400, pixels.data(), 500, out.get());
  EXPECT_GT(quality, 150);
  EXPECT_GT(out->g, 0);
  const size_t black = std::count(pixels.begin(), pixels.end(), 0);
  EXPECT_GT(black, pixels.size() / 8);
  EXPECT_LT(black, pixels.size() / 2);
  for (int i = 0; i < out->minutia_count; ++i) {
    EXPECT_EQ(out->minutiae[i].x % 2, 0);  // doubled into the 500 dpi frame
    EXPECT_EQ(out->minutiae[i].y % 2, 0);
  }
}

// Records every observed stage name.
class StageRecorder : public ExtractionObserver {
 public:
  void OnImage(const char* stage, const Image&) override { stages.push_back(stage); }
  void OnMinutiae(const char* stage, const Minutia*, int count) override {
    stages.push_back(stage);
    counts[stage] = count;
  }
  void OnMinutiaRemovals(const Minutia*, const MinutiaRemoval* removal_causes, int count) override {
    causes.assign(removal_causes, removal_causes + count);
  }
  void OnWorkingArea(int, int, int width, int) override { area_width = width; }
  std::vector<std::string> stages;
  std::map<std::string, int> counts;
  std::vector<MinutiaRemoval> causes;
  int area_width = 0;
};

TEST(ExtractorTest, ObserverSeesTheStagesInOrderAndChangesNothing) {
  ExtractionParams params;
  std::vector<uint8_t> a = DrawnPrint(300, 300), b = a;
  auto out_a = std::make_unique<FeaturesData>();
  auto out_b = std::make_unique<FeaturesData>();
  StageRecorder recorder;
  const int32_t ra = ExtractFeatures(params, 300, 300, a.data(), 500, out_a.get(), &recorder);
  const int32_t rb = ExtractFeatures(params, 300, 300, b.data(), 500, out_b.get());
  EXPECT_EQ(ra, rb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(out_a->g, out_b->g);
  EXPECT_EQ(out_a->minutia_count, out_b->minutia_count);
  namespace stage = extraction_stage;
  const std::vector<std::string> expected = {
      stage::kNormalized,       stage::kCoherence,        stage::kBlockOrientations,
      stage::kOrientationField, stage::kClarity,          stage::kForegroundMask,
      stage::kRidgeSmoothed,    stage::kDensity,          stage::kBinarized,
      stage::kSkeleton,         stage::kGapsJoined,       stage::kRepairedSkeleton,
      stage::kMinutiaeDetected, stage::kMinutiaeFiltered, stage::kMinutiaeRecorded};
  EXPECT_EQ(recorder.stages, expected);
  // Every detected minutia is either recorded or charged to one cause.
  EXPECT_EQ(recorder.counts[stage::kMinutiaeDetected], static_cast<int>(recorder.causes.size()));
  const auto kept =
      std::count(recorder.causes.begin(), recorder.causes.end(), MinutiaRemoval::kKept);
  EXPECT_EQ(kept, recorder.counts[stage::kMinutiaeRecorded]);
  EXPECT_EQ(recorder.counts[stage::kMinutiaeRecorded], out_a->minutia_count);
  EXPECT_EQ(recorder.area_width, 150);  // the whole print at 250 dpi
}

TEST(ExtractorTest, FvcImagesExtract) {
  const std::string root = std::string(DACTYRA_SHARED_DATA) + "/fvc2002";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no " << root;
  ExtractionParams params;
  params.return_quality = 1;
  auto out = std::make_unique<FeaturesData>();
  for (const testing::FvcSet& set : testing::kFvcSets) {
    for (int finger = 101; finger <= 110; ++finger) {
      for (int take = 1; take <= 8; take += 7) {
        testing::GrayPicture picture;
        const std::string path = testing::FvcPath(DACTYRA_SHARED_DATA, set, finger, take);
        ASSERT_TRUE(testing::ReadPlainTiff(path, &picture)) << path;
        const int32_t quality = ExtractFeatures(params, picture.width, picture.height,
                                                picture.pixels.data(), set.dpi, out.get());
        EXPECT_GE(quality, 0) << path;
        EXPECT_LE(out->minutia_count, DACTYRA_MAX_MINUTIAE) << path;
      }
    }
  }
}

// Id of the extraction tunable that puts the blocked orientations into records (it has no
// public name).
constexpr int32_t kReturnOrientations = 19001;

// The largest image the default size limit admits (1024 working pixels, 128 blocks each way)
// still gives a record: its grid is cut to the 127 cells a record can carry.
TEST(ExtractorTest, LargestImageKeepsAGridARecordCanCarry) {
  EngineContext* context = nullptr;
  ASSERT_EQ(EngineCreateContext(nullptr, &context), 0);
  ASSERT_EQ(EngineSetParameter(kReturnOrientations, 1, context), 0);
  const int side = 2048;  // at 500 dpi
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      pixels[static_cast<size_t>(y) * side + x] = (x + y) / 5 % 2 * 200;
  }
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const int32_t result =
      EngineExtract(side, side, pixels.data(), 500, record.data(), &size, context);
  EXPECT_TRUE(result >= 0 || result == DACTYRA_E_LOW_QUALITY) << result;
  ASSERT_GT(size, 0);
  EXPECT_EQ(FeaturesValidate(record.data(), size), size);
  int32_t width = 0, height = 0;
  EXPECT_EQ(FeaturesGetBlockedOrientationsSize(record.data(), &width, &height), 0);
  EXPECT_EQ(width, DACTYRA_MAX_ORIENTATION_SIZE);
  EXPECT_EQ(height, DACTYRA_MAX_ORIENTATION_SIZE);
  EngineFreeContext(context);
}

// Validation must accept every record extraction writes: all 320 images of the four sets
// through the public entry point, each record checked against its exact length.
TEST(ExtractorTest, EveryFvcRecordValidates) {
  const std::string root = std::string(DACTYRA_SHARED_DATA) + "/fvc2002";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no " << root;
  EngineContext* context = nullptr;
  ASSERT_EQ(EngineCreateContext(nullptr, &context), 0);
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  for (const testing::FvcSet& set : testing::kFvcSets) {
    for (int finger = 101; finger <= 110; ++finger) {
      for (int take = 1; take <= 8; ++take) {
        testing::GrayPicture picture;
        const std::string path = testing::FvcPath(DACTYRA_SHARED_DATA, set, finger, take);
        ASSERT_TRUE(testing::ReadPlainTiff(path, &picture)) << path;
        int32_t size = 0;
        const int32_t result = EngineExtract(picture.width, picture.height, picture.pixels.data(),
                                             set.dpi, record.data(), &size, context);
        ASSERT_TRUE(result >= 0 || result == DACTYRA_E_LOW_QUALITY) << path << ": " << result;
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        std::memcpy(exact.get(), record.data(), static_cast<size_t>(size));
        EXPECT_EQ(FeaturesValidate(exact.get(), size), size) << path;
      }
    }
  }
  EngineFreeContext(context);
}

}  // namespace
}  // namespace dactyra
