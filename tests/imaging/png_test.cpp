#include "imaging/png_format.h"

#include <gtest/gtest.h>

#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

TEST(PngTest, RoundTrip) {
  for (const auto& size : {std::pair{1, 1}, std::pair{37, 23}, std::pair{640, 3}}) {
    const CGrayImage image = testing::Pattern(size.first, size.second);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePng(image, bytes));
    CGrayImage decoded;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded, image);
  }
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(EncodePng(CGrayImage(), bytes));
}

TEST(PngTest, DamagedFilesGiveFalseAndEmptyImage) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodePng(testing::Pattern(37, 23), good));
  std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
  files.push_back({"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}});
  files.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
  files.push_back({"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 30)});
  auto bad_crc = good;
  bad_crc[30] ^= 0xFF;  // inside the header chunk
  files.push_back({"header CRC", bad_crc});
  auto huge = good;
  huge[16] = 0x7F;  // width 2^31 - ... : the header's CRC is wrong as well
  files.push_back({"huge width", huge});
  for (const auto& [what, bytes] : files) {
    CGrayImage image = testing::Pattern(2, 2);
    EXPECT_FALSE(DecodePng(bytes.data(), bytes.size(), image)) << what;
    EXPECT_TRUE(image.IsEmpty()) << what;
  }
  CGrayImage image;
  EXPECT_FALSE(DecodePng(good.data(), good.size(), image, 37 * 23 - 1));  // over the limit
}

}  // namespace
}  // namespace dactyra
