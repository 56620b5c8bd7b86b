#include "imaging/tiff_format.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

enum : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

// Builds a TIFF file: data blocks first, then the directory, then out-of-line values.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool big_endian = false) : big_(big_endian) {
    out_ = {static_cast<uint8_t>(big_ ? 'M' : 'I'), static_cast<uint8_t>(big_ ? 'M' : 'I')};
    Put16(out_, 42);
    Put32(out_, 0);  // directory offset, set by Build
  }

  uint32_t AddData(const std::vector<uint8_t>& bytes) {
    const uint32_t offset = static_cast<uint32_t>(out_.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return offset;
  }
  TiffBuilder& Set(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    fields_[tag] = {type, std::move(values)};
    return *this;
  }
  TiffBuilder& Remove(uint16_t tag) {
    fields_.erase(tag);
    return *this;
  }
  // A one-sample image of the given size and bits in one strip per `data` entry.
  TiffBuilder& Image(uint32_t width, uint32_t height, uint32_t bits, uint32_t photometric,
                     const std::vector<std::vector<uint8_t>>& strips, uint32_t rows_per_strip) {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    for (const auto& strip : strips) {
      offsets.push_back(AddData(strip));
      counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    Set(256, kLong, {width}).Set(257, kLong, {height}).Set(258, kShort, {bits});
    Set(262, kShort, {photometric}).Set(273, kLong, offsets).Set(279, kLong, counts);
    if (rows_per_strip != 0) Set(278, kLong, {rows_per_strip});
    return *this;
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = out_;
    if (out.size() % 2) out.push_back(0);
    const uint32_t ifd = static_cast<uint32_t>(out.size());
    Set32(out, 4, ifd);
    Put16(out, static_cast<uint32_t>(fields_.size()));
    uint32_t extra = ifd + 2 + 12 * static_cast<uint32_t>(fields_.size()) + 4;
    std::vector<uint8_t> tail;
    for (const auto& [tag, field] : fields_) {
      Put16(out, tag);
      Put16(out, field.type);
      Put32(out, static_cast<uint32_t>(field.values.size()));
      std::vector<uint8_t> values;
      for (uint32_t v : field.values) {
        if (field.type == kByte) values.push_back(static_cast<uint8_t>(v));
        if (field.type == kShort) Put16(values, v);
        if (field.type == kLong) Put32(values, v);
      }
      if (values.size() <= 4) {
        values.resize(4, 0);
        out.insert(out.end(), values.begin(), values.end());
      } else {
        Put32(out, extra + static_cast<uint32_t>(tail.size()));
        tail.insert(tail.end(), values.begin(), values.end());
      }
    }
    Put32(out, 0);  // no next directory
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }

 private:
  struct Field {
    uint16_t type;
    std::vector<uint32_t> values;
  };
  void Put16(std::vector<uint8_t>& out, uint32_t v) const {
    const uint8_t lo = static_cast<uint8_t>(v);
    const uint8_t hi = static_cast<uint8_t>(v >> 8);
    out.push_back(big_ ? hi : lo);
    out.push_back(big_ ? lo : hi);
  }
  void Put32(std::vector<uint8_t>& out, uint32_t v) const {
    Put16(out, big_ ? v >> 16 : v & 0xFFFF);
    Put16(out, big_ ? v & 0xFFFF : v >> 16);
  }
  void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) const {
    std::vector<uint8_t> bytes;
    Put32(bytes, v);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }

  bool big_;
  std::vector<uint8_t> out_;
  std::map<uint16_t, Field> fields_;
};

bool Decode(const std::vector<uint8_t>& bytes, CGrayImage& image) {
  return DecodeTiff(bytes.data(), bytes.size(), image);
}

std::vector<uint8_t> Row(const CGrayImage& image, int32_t y) {
  return std::vector<uint8_t>(image.Row(y), image.Row(y) + image.Width());
}

TEST(TiffTest, ByteOrderTwinsAgree) {
  CGrayImage little;
  CGrayImage big;
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Decode(TiffBuilder(false).Image(3, 2, 8, 1, {pixels}, 2).Build(), little));
  ASSERT_TRUE(Decode(TiffBuilder(true).Image(3, 2, 8, 1, {pixels}, 2).Build(), big));
  EXPECT_EQ(little, big);
  EXPECT_EQ(Row(little, 1), (std::vector<uint8_t>{4, 5, 6}));
}

TEST(TiffTest, SampleConversions) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> row;
  } cases[] = {
      {"bilevel WhiteIsZero", TiffBuilder().Image(3, 1, 1, 0, {{0xA0}}, 1).Build(), {0, 255, 0}},
      {"bilevel BlackIsZero", TiffBuilder().Image(3, 1, 1, 1, {{0xA0}}, 1).Build(), {255, 0, 255}},
      {"4-bit", TiffBuilder().Image(3, 1, 4, 1, {{0xF1, 0x20}}, 1).Build(), {225, 15, 30}},
      {"16-bit little", TiffBuilder(false).Image(1, 1, 16, 1, {{0x34, 0x12}}, 1).Build(), {0x12}},
      {"16-bit big", TiffBuilder(true).Image(1, 1, 16, 1, {{0x12, 0x34}}, 1).Build(), {0x12}},
      {"predictor",
       TiffBuilder().Image(3, 1, 8, 1, {{10, 1, 1}}, 1).Set(317, kShort, {2}).Build(),
       {10, 11, 12}},
      {"16-bit predictor",
       TiffBuilder(true)
           .Image(2, 1, 16, 1, {{0x12, 0x34, 0x01, 0x00}}, 1)
           .Set(317, kShort, {2})
           .Build(),
       {0x12, 0x13}},
      {"fill order 2",
       TiffBuilder().Image(1, 1, 8, 1, {{0x01}}, 1).Set(266, kShort, {2}).Build(),
       {0x80}},
      {"short strip", TiffBuilder().Image(3, 1, 8, 1, {{9}}, 1).Build(), {9, 0, 0}},
  };
  for (const auto& c : cases) {
    CGrayImage image;
    ASSERT_TRUE(Decode(c.bytes, image)) << c.what;
    EXPECT_EQ(Row(image, 0), c.row) << c.what;
  }
}

TEST(TiffTest, PaletteAndRgb) {
  std::vector<uint32_t> map(3 * 256, 0);
  map[7] = 65535;  // red of entry 7
  map[256 + 8] = map[512 + 8] = 65535;
  CGrayImage image;
  ASSERT_TRUE(
      Decode(TiffBuilder().Image(2, 1, 8, 3, {{7, 8}}, 1).Set(320, kShort, map).Build(), image));
  EXPECT_EQ(Row(image, 0), (std::vector<uint8_t>{85, 170}));
  map.resize(3 * 16);
  EXPECT_FALSE(
      Decode(TiffBuilder().Image(2, 1, 8, 3, {{7, 8}}, 1).Set(320, kShort, map).Build(), image));

  auto rgb = [](std::vector<uint32_t> bits, std::vector<uint8_t> data) {
    return TiffBuilder()
        .Image(1, 1, 8, 2, {data}, 1)
        .Set(258, kShort, bits)
        .Set(277, kShort, {3})
        .Build();
  };
  ASSERT_TRUE(Decode(rgb({8, 8, 8}, {30, 60, 91}), image));
  EXPECT_EQ(image.GetPixel(0, 0), 60);
  ASSERT_TRUE(Decode(rgb({16, 16, 16}, {0xFF, 0xFF, 0, 0, 0, 0}), image));
  EXPECT_EQ(image.GetPixel(0, 0), 85);
  EXPECT_FALSE(Decode(rgb({8, 8, 16}, {0, 0, 0, 0}), image));
  EXPECT_TRUE(image.IsEmpty());
}

TEST(TiffTest, StripLayouts) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  CGrayImage expected;
  expected.Assign(2, 3, pixels.data());
  CGrayImage image;
  // RowsPerStrip absent or larger than the image: one strip.
  for (uint32_t rows : {0u, 4294967295u}) {
    ASSERT_TRUE(Decode(TiffBuilder().Image(2, 3, 8, 1, {pixels}, rows).Build(), image)) << rows;
    EXPECT_EQ(image, expected) << rows;
  }
  // A compressed single strip without RowsPerStrip still holds every row, though its byte
  // count is less than the rows' size.
  ASSERT_TRUE(Decode(TiffBuilder()
                         .Image(4, 3, 8, 1, {{0xFD, 9, 0xFD, 9, 0xFD, 9}}, 0)
                         .Set(259, kShort, {32773})
                         .Build(),
                     image));
  EXPECT_EQ(image.GetPixel(3, 2), 9);
  // More strips than rows: each strip is clipped to the image and the surplus skipped.
  ASSERT_TRUE(
      Decode(TiffBuilder().Image(2, 3, 8, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}}, 2).Build(),
             image));
  EXPECT_EQ(image, expected);
}

TEST(TiffTest, TilesDropPixelsBeyondTheEdge) {
  // A 3 x 3 image in 2 x 2 tiles.
  TiffBuilder builder;
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& tile : std::vector<std::vector<uint8_t>>{
           {1, 2, 4, 5}, {3, 90, 6, 91}, {7, 8, 92, 93}, {9, 94, 95, 96}}) {
    offsets.push_back(builder.AddData(tile));
  }
  builder.Set(256, kShort, {3}).Set(257, kShort, {3}).Set(258, kShort, {8}).Set(262, kShort, {1});
  builder.Set(322, kShort, {2})
      .Set(323, kShort, {2})
      .Set(324, kLong, offsets)
      .Set(325, kLong, {4, 4, 4, 4});
  CGrayImage image;
  ASSERT_TRUE(Decode(builder.Build(), image));
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  CGrayImage expected;
  expected.Assign(3, 3, pixels.data());
  EXPECT_EQ(image, expected);

  builder.Set(325, kLong, {4, 4, 4});  // three tiles cannot cover four places
  EXPECT_FALSE(Decode(builder.Build(), image));
  builder.Set(325, kLong, {4, 4, 4, 4}).Set(322, kShort, {0});
  EXPECT_FALSE(Decode(builder.Build(), image));
}

TEST(TiffTest, DamagedFilesGiveFalseAndEmptyImage) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  auto base = [&] { return TiffBuilder().Image(2, 3, 8, 1, {pixels}, 3); };
  std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"strips do not cover the image", TiffBuilder().Image(2, 3, 8, 1, {{1, 2, 3, 4}}, 2).Build()},
      {"JPEG", base().Set(259, kShort, {7}).Build()},
      {"CCITT", base().Set(259, kShort, {2}).Build()},
      {"zero width", base().Set(256, kLong, {0}).Build()},
      {"huge", base().Set(256, kLong, {1u << 30}).Set(257, kLong, {1u << 30}).Build()},
      {"width times height past 32 bits",
       base().Set(256, kLong, {65536}).Set(257, kLong, {65536}).Build()},
      {"strip past the end", base().Set(273, kLong, {100000}).Build()},
      {"strip count past the end", base().Set(279, kLong, {100000}).Build()},
      {"fewer offsets than counts", base().Set(279, kLong, {2, 2, 2}).Build()},
      {"no strips or tiles", base().Remove(273).Build()},
      {"3 samples of 8 bits without RGB", base().Set(277, kShort, {3}).Build()},
      {"bits 2", base().Set(258, kShort, {2}).Build()},
      {"header only", {'I', 'I', 42, 0}},
      {"bad byte order mark", {'I', 'M', 42, 0, 8, 0, 0, 0}},
      {"directory past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}},
  };
  std::vector<uint8_t> cut = base().Build();
  cut.resize(cut.size() - 20);
  files.push_back({"directory cut", cut});
  for (const auto& [what, bytes] : files) {
    CGrayImage image = testing::Pattern(2, 2);
    EXPECT_FALSE(Decode(bytes, image)) << what;
    EXPECT_TRUE(image.IsEmpty()) << what;
  }
}

}  // namespace
}  // namespace dactyra
