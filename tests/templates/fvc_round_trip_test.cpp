// Every FVC2002 B image (when the image sets are present): its features exported to both
// standard formats and imported again keep their minutiae, and the imported record
// matches the engine's own on minutiae alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"
#include "tests/extract/fvc_images.h"

namespace dactyra::templates {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Minutia> MinutiaeOf(const Bytes& features) {
  std::vector<Minutia> minutiae(static_cast<size_t>(FeaturesGetMinutiaCount(features.data())) + 1);
  EXPECT_EQ(FeaturesGetMinutiae(features.data(), minutiae.data()), 0);
  minutiae.pop_back();
  return minutiae;
}

int CircularDistance(int a, int b) {
  const int d = std::abs(a - b) % 240;
  return d > 120 ? 240 - d : d;
}

TEST(FvcRoundTripTest, ExportedAndImportedMinutiaeStayTheSame) {
  const std::string root = std::string(DACTYRA_SHARED_DATA) + "/fvc2002";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no " << root;
  ASSERT_GE(EngineInitialize(), 0);
  ASSERT_EQ(UseMinutiaeOnlyMatching(nullptr), 0);
  int records = 0;
  for (const testing::FvcSet& set : testing::kFvcSets) {
    for (int finger = 101; finger <= 110; ++finger) {
      for (int take = 1; take <= 8; ++take) {
        const std::string path = testing::FvcPath(DACTYRA_SHARED_DATA, set, finger, take);
        testing::GrayPicture picture;
        ASSERT_TRUE(testing::ReadPlainTiff(path, &picture)) << path;
        Bytes features(DACTYRA_MAX_FEATURES_SIZE);
        int32_t size = 0;
        const int32_t result = EngineExtract(picture.width, picture.height, picture.pixels.data(),
                                             set.dpi, features.data(), &size, nullptr);
        ASSERT_TRUE(result >= 0 || result == DACTYRA_E_LOW_QUALITY) << path;
        features.resize(static_cast<size_t>(size));
        const std::vector<Minutia> original = MinutiaeOf(features);

        for (StandardFormat format : {StandardFormat::kIso, StandardFormat::kAnsi}) {
          ExportSettings settings;
          settings.format = format;
          settings.resolution = set.dpi;
          settings.width = static_cast<uint16_t>(picture.width);
          settings.height = static_cast<uint16_t>(picture.height);
          const Bytes bytes =
              WriteStandardRecord(StandardFromFeatures(features.data(), features.size(), settings));
          const Bytes imported =
              FeaturesFromStandard(ReadStandardRecord(bytes.data(), bytes.size()));
          const std::vector<Minutia> back = MinutiaeOf(imported);
          ASSERT_EQ(back.size(), original.size()) << path;
          const int tolerance = format == StandardFormat::kIso ? 0 : 1;
          for (size_t k = 0; k < back.size(); ++k) {
            ASSERT_EQ(back[k].x, original[k].x) << path << " minutia " << k;
            ASSERT_EQ(back[k].y, original[k].y) << path << " minutia " << k;
            ASSERT_EQ(back[k].type, original[k].type) << path << " minutia " << k;
            ASSERT_LE(CircularDistance(back[k].direction, original[k].direction), tolerance)
                << path << " minutia " << k;
          }
          if (original.size() >= 12) {
            EXPECT_EQ(EngineVerify(features.data(), imported.data(), nullptr, nullptr), 0) << path;
          }
        }
        ++records;
      }
    }
  }
  EXPECT_EQ(records, 320);
  EngineFinalize();
}

}  // namespace
}  // namespace dactyra::templates
