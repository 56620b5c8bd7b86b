// Files written by independent tools decode to the gray pixels of the tools' own decoding,
// turned to gray by the program's rules (see tests/data/imaging/make_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/input_file.h"
#include "base/paths.h"
#include "imaging/image_format.h"
#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

const std::string kDir = std::string(DACTYRA_TEST_DATA) + "/imaging/";

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  std::ifstream list(kDir + "fixtures.txt");
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

class FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, DecodesToExpectedGray) {
  const std::string name = GetParam();
  CGrayImage expected;
  ASSERT_TRUE(testing::ReadPgm(kDir + GetNameNoExt(name) + ".pgm", expected));
  CGrayImage image;
  const CArcImageFormat* format = LoadImageFile(image, kDir + name);
  ASSERT_NE(format, nullptr) << name;
  EXPECT_TRUE(MatchesMasks(format->GetMask(), name)) << format->GetDescription();
  EXPECT_EQ(testing::FirstDifference(image, expected), "") << name;
}

// What `dactyra convert` does: a written BMP or PNG reads back unchanged, and writing what
// was read gives the same file again.
TEST_P(FixtureTest, RoundTripsThroughBmpAndPng) {
  CGrayImage image;
  ASSERT_TRUE(image.LoadFromFile(kDir + GetParam()));
  for (const char* ext : {".bmp", ".png"}) {
    const std::string first = testing::TempPath(std::string("first") + ext);
    const std::string second = testing::TempPath(std::string("second") + ext);
    ASSERT_TRUE(image.SaveToFile(first)) << ext;
    CGrayImage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(first)) << ext;
    EXPECT_EQ(testing::FirstDifference(loaded, image), "") << ext;
    ASSERT_TRUE(loaded.SaveToFile(second)) << ext;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadFileBytes(first, a));
    ASSERT_TRUE(ReadFileBytes(second, b));
    EXPECT_EQ(a, b) << ext;
    std::filesystem::remove(first);
    std::filesystem::remove(second);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, FixtureTest, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return GetNameNoExt(info.param); });

TEST(FixtureListTest, ListIsPresent) {
  EXPECT_FALSE(FixtureNames().empty());
}

// The four FVC2002 "B" sets: 80 uncompressed 8-bit gray TIFF files each.
TEST(Fvc2002Test, EverySetLoadsWithItsSize) {
  const std::string root = std::string(DACTYRA_SHARED_DATA) + "/fvc2002/";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no " << root;
  const struct {
    const char* set;
    int32_t width;
    int32_t height;
  } sets[] = {{"DB1_B", 388, 374}, {"DB2_B", 296, 560}, {"DB3_B", 300, 300}, {"DB4_B", 288, 384}};
  for (const auto& set : sets) {
    for (int finger = 101; finger <= 110; ++finger) {
      for (int impression = 1; impression <= 8; ++impression) {
        const std::string path = root + set.set + "/" + std::to_string(finger) + "_" +
                                 std::to_string(impression) + ".tif";
        CGrayImage image;
        ASSERT_TRUE(image.LoadFromFile(path)) << path;
        EXPECT_EQ(image.Width(), set.width) << path;
        EXPECT_EQ(image.Height(), set.height) << path;
      }
    }
  }
}

}  // namespace
}  // namespace dactyra
