// Conversion between features records and standard records: the unit conversions, import
// of the hand-written fixtures, export of everything a features record holds, and the
// switches for matching on minutiae alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"
#include "tests/templates/fixture_records.h"

namespace dactyra::templates {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Minutia> MinutiaeOf(const Bytes& features) {
  std::vector<Minutia> minutiae(static_cast<size_t>(FeaturesGetMinutiaCount(features.data())) + 1);
  EXPECT_EQ(FeaturesGetMinutiae(features.data(), minutiae.data()), 0);
  minutiae.pop_back();
  return minutiae;
}

template <typename Call>
std::string RefusedField(Call call) {
  try {
    call();
  } catch (const StandardRecordError& error) {
    return error.field();
  }
  return "";
}

int CircularDistance(int a, int b) {
  const int d = std::abs(a - b) % 240;
  return d > 120 ? 240 - d : d;
}

TEST(FeaturesConversionTest, AnglesTurnAroundAndRoundHalvesUp) {
  struct Case {
    int direction, iso, ansi;
  };
  // The engine counts clockwise on the page, the standards counter-clockwise.
  const Case cases[] = {
      {0, 0, 0},       // pointing right
      {60, 192, 135},  // pointing down: 270 degrees counter-clockwise
      {120, 128, 90},  // pointing left
      {180, 64, 45},   // pointing up
      {1, 255, 179},   // 358.5 degrees: 254.93 and 179.25
      {239, 1, 1},     // 1.5 degrees: 1.07 and 0.75
      {238, 2, 2},     // 3 degrees: 2.13 and 1.5, a half rounded up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardAngle(static_cast<uint8_t>(c.direction), StandardFormat::kIso), c.iso)
        << c.direction;
    EXPECT_EQ(StandardAngle(static_cast<uint8_t>(c.direction), StandardFormat::kAnsi), c.ansi)
        << c.direction;
  }
  for (int direction = 0; direction < 240; ++direction) {
    const auto d = static_cast<uint8_t>(direction);
    EXPECT_EQ(EngineDirection(StandardAngle(d, StandardFormat::kIso), StandardFormat::kIso), d);
    EXPECT_LE(
        CircularDistance(
            EngineDirection(StandardAngle(d, StandardFormat::kAnsi), StandardFormat::kAnsi), d),
        1)
        << direction;
  }
  for (int angle = 0; angle < 256; ++angle) {
    EXPECT_LT(EngineDirection(static_cast<uint8_t>(angle), StandardFormat::kIso), 240);
  }
}

TEST(FeaturesConversionTest, PositionsReturnExactlyFrom197PixelsPerCentimetre) {
  EXPECT_EQ(PixelsPerCentimetre(500), 197);
  EXPECT_EQ(PixelsPerCentimetre(569), 224);
  EXPECT_EQ(PixelsPerCentimetre(1000), 394);
  EXPECT_EQ(DotsPerInch(197), 500);
  EXPECT_EQ(DotsPerInch(224), 569);
  EXPECT_EQ(FrameFromPixels(499, 250), 393);  // 499 / (250 * 2.54 / 500) = 392.9
  EXPECT_EQ(PixelsFromFrame(393, 250), 499);
  EXPECT_EQ(PixelsFromFrame(-10, 197), -10);
  for (uint16_t ppcm : {197, 224, 250, 394}) {
    for (int32_t units = 0; units < 2048; ++units) {
      const int64_t pixels = PixelsFromFrame(units, ppcm);
      ASSERT_EQ(FrameFromPixels(static_cast<uint16_t>(pixels), ppcm), units) << ppcm;
    }
  }
  // Below 500 dpi a pixel covers more than one unit of the frame: unit 1 lies on pixel 1 of
  // a 300 dpi image, which is unit 2.
  EXPECT_EQ(FrameFromPixels(static_cast<uint16_t>(PixelsFromFrame(1, 118)), 118), 2);
}

TEST(FeaturesConversionTest, QualityMapsOntoOneToHundred) {
  EXPECT_EQ(StandardQuality(255), 0);
  EXPECT_EQ(StandardQuality(0), 1);
  EXPECT_EQ(StandardQuality(254), 100);
  EXPECT_EQ(EngineQuality(0), 255);
  EXPECT_EQ(EngineQuality(1), 0);
  EXPECT_EQ(EngineQuality(100), 254);
  for (int q = 0; q < 255; ++q) {
    EXPECT_LE(std::abs(EngineQuality(StandardQuality(static_cast<uint8_t>(q))) - q), 2) << q;
  }
}

TEST(FeaturesConversionTest, ImportsTheChosenViewWithoutTheMissingParts) {
  const Bytes& bytes = fixtures::kAnsiTwoViews;
  const StandardRecord record = ReadStandardRecord(bytes.data(), bytes.size());
  const Bytes first = FeaturesFromStandard(record);
  EXPECT_EQ(FeaturesGetG(first.data()), 255);
  EXPECT_EQ(FeaturesGetSingularPointCount(first.data()), 0);
  int32_t width = -1, height = -1;
  EXPECT_EQ(FeaturesGetBlockedOrientationsSize(first.data(), &width, &height), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  const std::vector<Minutia> a = MinutiaeOf(first);
  ASSERT_EQ(a.size(), 2u);
  // 250 pixels/cm: 1.27 pixels per unit of the 500 dpi frame.
  EXPECT_EQ(a[0].x, 393);
  EXPECT_EQ(a[0].y, 0);
  EXPECT_EQ(a[0].type, DACTYRA_MINUTIA_ENDING);
  EXPECT_EQ(a[0].direction, 180);  // 90 degrees counter-clockwise: up
  EXPECT_EQ(a[0].curvature, 255);
  EXPECT_EQ(a[0].quality, 254);
  EXPECT_EQ(a[1].x, 0);
  EXPECT_EQ(a[1].y, 472);
  EXPECT_EQ(a[1].type, DACTYRA_MINUTIA_BIFURCATION);
  EXPECT_EQ(a[1].direction, 1);  // 358 degrees counter-clockwise: 2 degrees clockwise
  EXPECT_EQ(a[1].quality, 0);

  const std::vector<Minutia> b = MinutiaeOf(FeaturesFromStandard(record, 1));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].direction, 120);
  EXPECT_EQ(RefusedField([&] { FeaturesFromStandard(record, 2); }), "finger view");

  const Bytes& iso = fixtures::kIsoOneView;
  const std::vector<Minutia> c =
      MinutiaeOf(FeaturesFromStandard(ReadStandardRecord(iso.data(), iso.size())));
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[2].type, DACTYRA_MINUTIA_UNKNOWN);
  EXPECT_EQ(c[2].direction, 60);  // 270 degrees counter-clockwise: down
  EXPECT_EQ(c[2].quality, 255);   // not reported
}

TEST(FeaturesConversionTest, ImportRefusesMinutiaeTheFrameCanNotHold) {
  StandardRecord record;
  record.width = record.height = 16000;
  record.x_resolution = record.y_resolution = 197;
  record.views.resize(1);
  record.views[0].minutiae = {{kTypeEnding, 0, 0, 0, 0}, {kTypeEnding, 15000, 0, 0, 0}};
  EXPECT_EQ(RefusedField([&] { FeaturesFromStandard(record); }), "finger view 1 minutiae");
}

Bytes ComposedFeatures() {
  const Minutia minutiae[] = {
      {40, 50, DACTYRA_MINUTIA_ENDING, 10, 7, 100},
      {200, 120, DACTYRA_MINUTIA_BIFURCATION, 239, 12, 255},
      {387, 373, DACTYRA_MINUTIA_UNKNOWN, 119, 255, 0},
  };
  const SingularPoint cores[] = {{150, 150, DACTYRA_SINGULAR_CORE, 60}};
  const uint8_t orientations[4] = {10, 20, 30, 255};
  Bytes features(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size =
      FeaturesCompose(90, 3, minutiae, 1, cores, 2, 2, orientations, features.data());
  EXPECT_GT(size, 0);
  features.resize(static_cast<size_t>(size));
  return features;
}

TEST(FeaturesConversionTest, ExportKeepsMinutiaeAndDropsTheRest) {
  const Bytes features = ComposedFeatures();
  for (StandardFormat format : {StandardFormat::kIso, StandardFormat::kAnsi}) {
    ExportSettings settings;
    settings.format = format;
    settings.finger_position = 3;
    const StandardRecord record = StandardFromFeatures(features.data(), features.size(), settings);
    EXPECT_EQ(record.width, 388);  // one past the farthest minutia
    EXPECT_EQ(record.height, 374);
    EXPECT_EQ(record.x_resolution, 197);
    ASSERT_EQ(record.views.size(), 1u);
    EXPECT_EQ(record.views[0].finger_position, 3);
    EXPECT_EQ(record.views[0].finger_quality, 21);  // mean of 40 and 1, rounded up
    const Bytes bytes = WriteStandardRecord(record);
    const Bytes back = FeaturesFromStandard(ReadStandardRecord(bytes.data(), bytes.size()));
    EXPECT_EQ(FeaturesGetG(back.data()), 255);
    EXPECT_EQ(FeaturesGetSingularPointCount(back.data()), 0);
    const std::vector<Minutia> original = MinutiaeOf(features);
    const std::vector<Minutia> imported = MinutiaeOf(back);
    ASSERT_EQ(imported.size(), original.size());
    for (size_t k = 0; k < original.size(); ++k) {
      EXPECT_EQ(imported[k].x, original[k].x) << k;
      EXPECT_EQ(imported[k].y, original[k].y) << k;
      EXPECT_EQ(imported[k].type, original[k].type) << k;
      EXPECT_LE(CircularDistance(imported[k].direction, original[k].direction), 1) << k;
      EXPECT_EQ(imported[k].curvature, 255) << k;
      EXPECT_LE(std::abs(imported[k].quality - original[k].quality), 2) << k;
    }
  }
}

TEST(FeaturesConversionTest, ExportRefusesWhatAViewCanNotHold) {
  const Bytes features = ComposedFeatures();
  ExportSettings small;
  small.width = 300;
  EXPECT_EQ(RefusedField([&] { StandardFromFeatures(features.data(), features.size(), small); }),
            "minutia 3 x");
  Bytes damaged = features;
  damaged[0] = 0x20;
  EXPECT_EQ(RefusedField([&] { StandardFromFeatures(damaged.data(), damaged.size(), {}); }),
            "features record");
  EXPECT_EQ(RefusedField([&] { StandardFromFeatures(features.data(), features.size() - 1, {}); }),
            "features record");

  std::vector<Minutia> many(256);
  for (int k = 0; k < 256; ++k) many[k] = {k, k, DACTYRA_MINUTIA_ENDING, 0, 255, 255};
  Bytes crowded(DACTYRA_MAX_FEATURES_SIZE);
  crowded.resize(static_cast<size_t>(
      FeaturesCompose(255, 256, many.data(), 0, nullptr, 0, 0, nullptr, crowded.data())));
  EXPECT_EQ(RefusedField([&] { StandardFromFeatures(crowded.data(), crowded.size(), {}); }),
            "minutia count");
}

// Ids of the matching tunables minutiae-only matching switches off (they have no public
// names): curvature, blocked orientations and G.
constexpr int32_t kUseCurvature = 29002;
constexpr int32_t kUseOrientations = 29004;
constexpr int32_t kUseG = 29005;

TEST(FeaturesConversionTest, MinutiaeOnlyMatchingTurnsOffCurvatureOrientationsAndG) {
  ASSERT_GE(EngineInitialize(), 0);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_LEVEL, 0, nullptr);
  EngineSetParameter(kUseG, 1, nullptr);
  EXPECT_EQ(UseMinutiaeOnlyMatching(nullptr), 0);
  int32_t value = -1;
  EngineGetParameter(DACTYRA_PARAM_MATCHING_LEVEL, &value, nullptr);
  EXPECT_EQ(value, 2);
  for (int32_t id : {kUseCurvature, kUseOrientations, kUseG}) {
    int32_t on = 1;
    EngineGetParameter(id, &on, nullptr);
    EXPECT_EQ(on, 0) << id;
  }
  EngineFinalize();
}

}  // namespace
}  // namespace dactyra::templates
