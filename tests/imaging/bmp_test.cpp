#include "imaging/bmp_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A bitmap with a 40-byte header; `data` is the pixel data as it stands in the file.
struct BmpLayout {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;    // written after the header
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> data;
};

std::vector<uint8_t> MakeBmp(const BmpLayout& layout) {
  const uint32_t offset =
      static_cast<uint32_t>(54 + 4 * layout.masks.size() + 4 * layout.palette.size());
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, offset + static_cast<uint32_t>(layout.data.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(layout.width));
  Put32(out, static_cast<uint32_t>(layout.height));
  Put16(out, 1);
  Put16(out, layout.bits);
  Put32(out, layout.compression);
  Put32(out, static_cast<uint32_t>(layout.data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, static_cast<uint32_t>(layout.palette.size()));
  Put32(out, 0);
  for (uint32_t mask : layout.masks) Put32(out, mask);
  for (uint32_t colour : layout.palette) Put32(out, colour);
  out.insert(out.end(), layout.data.begin(), layout.data.end());
  return out;
}

bool Decode(const std::vector<uint8_t>& bytes, CGrayImage& image) {
  return DecodeBmp(bytes.data(), bytes.size(), image) == BmpDecodeResult::kOk;
}

TEST(BmpTest, ColourToGray) {
  const struct {
    const char* what;
    BmpLayout layout;
    uint8_t gray;
  } cases[] = {
      {"24-bit", {1, 1, 24, 0, {}, {}, {10, 20, 31, 0}}, 20},
      {"24-bit near white", {1, 1, 24, 0, {}, {}, {255, 255, 254, 0}}, 254},
      {"16-bit 5-5-5", {1, 1, 16, 0, {}, {}, {0xFF, 0x7F, 0, 0}}, 248},
      {"16-bit 5-6-5", {1, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0xFF, 0xFF, 0, 0}}, 249},
      {"32-bit", {1, 1, 32, 0, {}, {}, {30, 60, 90, 255}}, 60},
      {"32-bit 10-bit fields",
       {1, 1, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {}, {0xFF, 0xFF, 0xFF, 0x3F}},
       255},
      {"1-bit blue palette", {1, 1, 1, 0, {}, {0x000000, 0x0000FF}, {0x80, 0, 0, 0}}, 85},
      {"8-bit index past the palette", {1, 1, 8, 0, {}, {0xFFFFFF}, {5, 0, 0, 0}}, 0},
  };
  for (const auto& c : cases) {
    CGrayImage image;
    ASSERT_TRUE(Decode(MakeBmp(c.layout), image)) << c.what;
    EXPECT_EQ(image.GetPixel(0, 0), c.gray) << c.what;
  }
}

TEST(BmpTest, RowOrder) {
  // Two rows of one 8-bit pixel: the file's first row is the bottom one unless the height is
  // negative (top-down), where it is the top one.
  BmpLayout layout{1, 2, 8, 0, {}, {0x000000, 0xFFFFFF}, {0, 0, 0, 0, 1, 0, 0, 0}};
  CGrayImage image;
  ASSERT_TRUE(Decode(MakeBmp(layout), image));
  EXPECT_EQ(image.GetPixel(0, 0), 255);
  EXPECT_EQ(image.GetPixel(0, 1), 0);
  layout.height = -2;
  ASSERT_TRUE(Decode(MakeBmp(layout), image));
  EXPECT_EQ(image.GetPixel(0, 0), 0);
  EXPECT_EQ(image.GetPixel(0, 1), 255);
}

TEST(BmpTest, RunLengthEscapes) {
  // 4 x 3 RLE8, bottom row first: a run, a padded literal running past the row's end, an
  // end of line, a delta over the middle row, a run, a run wholly past the edge, the end.
  BmpLayout layout{4, 3, 8, 1, {}, {0x000000, 0x0A0A0A, 0x141414, 0x1E1E1E}, {}};
  layout.data = {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 3, 3, 7, 2, 0, 1};
  CGrayImage image;
  ASSERT_TRUE(Decode(MakeBmp(layout), image));
  const uint8_t expected[3][4] = {{0, 30, 30, 30}, {0, 0, 0, 0}, {10, 10, 20, 30}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.GetPixel(x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(BmpTest, DamagedFilesGiveFalseAndEmptyImage) {
  const BmpLayout good{3, 2, 24, 0, {}, {}, std::vector<uint8_t>(24, 7)};
  std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
  files.push_back({"2 bits per pixel", MakeBmp({1, 1, 2, 0, {}, {0, 0, 0, 0}, {0, 0, 0, 0}})});
  files.push_back({"zero width", MakeBmp({0, 1, 24, 0, {}, {}, {0, 0, 0, 0}})});
  files.push_back({"height INT32_MIN", MakeBmp({1, INT32_MIN, 24, 0, {}, {}, {0, 0, 0, 0}})});
  files.push_back({"huge", MakeBmp({65536, 65536, 24, 0, {}, {}, {0, 0, 0, 0}})});
  files.push_back({"JPEG inside", MakeBmp({1, 1, 24, 4, {}, {}, {0, 0, 0, 0}})});
  files.push_back({"top-down RLE", MakeBmp({1, -1, 8, 1, {}, {0}, {0, 1}})});
  auto truncated = MakeBmp(good);
  truncated.resize(truncated.size() - 4);  // the last row may lack only its padding
  files.push_back({"last row short", truncated});
  auto header_only = MakeBmp(good);
  header_only.resize(30);
  files.push_back({"header cut", header_only});
  auto bad_offset = MakeBmp(good);
  bad_offset[10] = 0xFF;
  bad_offset[11] = 0xFF;
  files.push_back({"pixel offset past the end", bad_offset});
  for (const auto& [what, bytes] : files) {
    CGrayImage image = testing::Pattern(2, 2);
    EXPECT_EQ(DecodeBmp(bytes.data(), bytes.size(), image), BmpDecodeResult::kDamaged) << what;
  }

  // Through the format: a damaged bitmap leaves an empty image, a file that is no bitmap at
  // all an untouched one.
  CArcImageFormatBMP format;
  const std::string path = testing::TempPath("damaged.bmp");
  for (const auto& [what, bytes] : files) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    CGrayImage image = testing::Pattern(2, 2);
    EXPECT_FALSE(format.Read(image, path)) << what;
    EXPECT_TRUE(image.IsEmpty()) << what;
  }
  std::ofstream(path, std::ios::binary) << "II*";
  CGrayImage image = testing::Pattern(2, 2);
  EXPECT_FALSE(format.Read(image, path));
  EXPECT_EQ(image, testing::Pattern(2, 2));
  std::filesystem::remove(path);
}

TEST(BmpTest, WriterLayout) {
  const CGrayImage image = testing::Pattern(3, 2);
  const std::vector<uint8_t> bytes = EncodeBmp(image);
  ASSERT_EQ(bytes.size(), 1078u + 4 * 2);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[10], 0x36);  // pixel data at 1078 = 0x436
  EXPECT_EQ(bytes[11], 0x04);
  EXPECT_EQ(bytes[28], 8);
  // Palette entry 200 is gray 200; the first stored row is the bottom one, padded with 0.
  EXPECT_EQ(bytes[54 + 4 * 200], 200);
  EXPECT_EQ(bytes[54 + 4 * 200 + 3], 0);
  EXPECT_EQ(bytes[1078], image.GetPixel(0, 1));
  EXPECT_EQ(bytes[1081], 0);
  EXPECT_EQ(bytes[1082], image.GetPixel(0, 0));
  EXPECT_EQ(bytes[1085], 0);

  CGrayImage decoded;
  ASSERT_TRUE(Decode(bytes, decoded));
  EXPECT_EQ(decoded, image);
  EXPECT_EQ(EncodeBmp(decoded), bytes);
}

}  // namespace
}  // namespace dactyra
