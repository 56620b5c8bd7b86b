// WSQ files: round trips through the encoder and decoder, the rate the encoder reaches, the
// resolution the NIST comment carries, and damaged files refused with the damage named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/image_format.h"
#include "imaging/wsq_format.h"
#include "tests/imaging/test_images.h"

namespace dactyra {
namespace {

// Ridges: a sinusoid whose direction turns across the picture, as a print's do.
CGrayImage Ridges(int32_t width, int32_t height) {
  CGrayImage image;
  image.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double angle = 0.6 + 0.8 * x / std::max(width, 1);
      const double phase = (x * std::cos(angle) + y * std::sin(angle)) * 2 * M_PI / 9;
      image.SetPixel(x, y, static_cast<uint8_t>(128 + 90 * std::sin(phase)));
    }
  }
  return image;
}

CGrayImage Flat(int32_t width, int32_t height, uint8_t level) {
  CGrayImage image;
  image.SetSize(width, height);
  std::fill(image.Pixels(), image.Pixels() + image.Size(), level);
  return image;
}

std::vector<uint8_t> Encoded(const CGrayImage& image, double bitrate = 0.75, int32_t ppi = -1) {
  WsqEncoding encoding;
  encoding.bitrate = bitrate;
  encoding.ppi = ppi;
  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_TRUE(EncodeWsq(image, encoding, bytes, &why)) << why;
  return bytes;
}

double MeanAbsoluteError(const CGrayImage& a, const CGrayImage& b) {
  double sum = 0;
  for (int32_t i = 0; i < a.Size(); ++i) sum += std::abs(a.Pixels()[i] - b.Pixels()[i]);
  return sum / a.Size();
}

TEST(WsqTest, RoundTrips) {
  const struct {
    CGrayImage image;
    double bitrate;
    double largest_error;  // mean absolute error
    const char* why;
  } cases[] = {
      {Flat(1, 1, 77), 0.75, 0, "one pixel: the mean alone"},
      {Flat(50, 40, 0), 0.75, 0, "black: no range to scale by"},
      {Flat(50, 40, 255), 0.75, 0, "white"},
      {Ridges(2, 3), 8, 60, "smaller than any subband: only the mean is coded"},
      {Ridges(31, 33), 4, 2, "odd sizes, high rate"},
      {Ridges(300, 300), 0.75, 4, "a print's size at the usual rate"},
      {Ridges(300, 300), 4, 0.6, "a higher rate gives a closer image"},
      {Ridges(201, 97), 2, 1.5, "odd sizes, wider than tall"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Encoded(c.image, c.bitrate);
    CGrayImage decoded;
    ImageReadReport report;
    ASSERT_TRUE(DecodeWsq(bytes.data(), bytes.size(), decoded, ImageSizeLimit(), &report))
        << c.why << ": " << report.problem;
    ASSERT_EQ(decoded.Width(), c.image.Width()) << c.why;
    ASSERT_EQ(decoded.Height(), c.image.Height()) << c.why;
    EXPECT_LE(MeanAbsoluteError(decoded, c.image), c.largest_error) << c.why;
  }
}

TEST(WsqTest, EncoderReachesTheRateAskedFor) {
  CGrayImage print;
  ASSERT_TRUE(testing::ReadPgm(std::string(DACTYRA_TEST_DATA) + "/imaging/tif_gray8.pgm", print));
  const CGrayImage ridges = Ridges(300, 300);
  for (double bitrate : {0.5, 0.75, 1.5, 3.0}) {
    const double bits = 8.0 * static_cast<double>(Encoded(ridges, bitrate).size());
    const double rate = bits / ridges.Size();
    EXPECT_LE(rate, bitrate) << bitrate;
    EXPECT_GE(rate, bitrate * 0.9) << bitrate;
  }
}

TEST(WsqTest, EncoderRefusesWhatItCanNotWrite) {
  const struct {
    CGrayImage image;
    double bitrate;
    const char* says;
  } cases[] = {
      {CGrayImage(), 0.75, "the image is empty"},
      {Flat(70000, 1, 0), 0.75, "the image is 70000 x 1 pixels, WSQ holds at most 65535 x 65535"},
      {Flat(8, 8, 0), 0, "a bit rate of 0 is outside 0.01..8 bits per pixel"},
      {Flat(8, 8, 0), 9, "a bit rate of 9 is outside 0.01..8 bits per pixel"},
      {Flat(8, 8, 0), NAN, "a bit rate of nan is outside 0.01..8 bits per pixel"},
  };
  for (const auto& c : cases) {
    WsqEncoding encoding;
    encoding.bitrate = c.bitrate;
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string why;
    EXPECT_FALSE(EncodeWsq(c.image, encoding, bytes, &why));
    EXPECT_EQ(why, c.says);
    EXPECT_TRUE(bytes.empty());
  }
}

TEST(WsqTest, TheNistCommentCarriesTheResolution) {
  const struct {
    int32_t ppi;
    int32_t read;
    const char* why;
  } cases[] = {
      {500, 500, "the usual resolution"},
      {1000, 1000, "another one"},
      {-1, 0, "not known: the caller's resolution stays"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Encoded(Ridges(40, 30), 0.75, c.ppi);
    EXPECT_EQ(WsqStatedResolution(bytes.data(), bytes.size()), c.read) << c.why;
    CGrayImage image;
    ImageReadReport report;
    ASSERT_TRUE(DecodeWsq(bytes.data(), bytes.size(), image, ImageSizeLimit(), &report));
    EXPECT_EQ(report.resolution, c.read) << c.why;
    EXPECT_EQ(StatedImageResolution(bytes), c.read) << c.why;
  }
}

// Where a marker's segment starts, its marker included: the segments are walked by their
// lengths (a table's values may hold the marker's bytes), the coded data after an SOB up to
// the next marker.
size_t Find(const std::vector<uint8_t>& bytes, uint8_t marker) {
  size_t pos = 2;
  while (pos + 4 <= bytes.size()) {
    if (bytes[pos + 1] == marker) return pos;
    pos += 2 + (static_cast<size_t>(bytes[pos + 2]) << 8 | bytes[pos + 3]);
    if (bytes[pos - 5] == 0xFF && bytes[pos - 4] == 0xA3) {
      while (pos + 1 < bytes.size() && !(bytes[pos] == 0xFF && bytes[pos + 1] != 0)) ++pos;
    }
  }
  ADD_FAILURE() << "no marker FF" << std::hex << int{marker};
  return 0;
}

size_t SegmentSize(const std::vector<uint8_t>& bytes, size_t at) {
  return 2 + (static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
}

std::vector<uint8_t> Without(std::vector<uint8_t> bytes, uint8_t marker) {
  const size_t at = Find(bytes, marker);
  bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at),
              bytes.begin() + static_cast<ptrdiff_t>(at + SegmentSize(bytes, at)));
  return bytes;
}

std::vector<uint8_t> Set(std::vector<uint8_t> bytes, uint8_t marker, size_t offset,
                         std::vector<uint8_t> values) {
  const size_t at = Find(bytes, marker) + offset;
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

std::vector<uint8_t> Replaced(const std::vector<uint8_t>& bytes, const std::string& from,
                              const std::string& to) {
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end());
  std::vector<uint8_t> out(bytes.begin(), at);
  out.insert(out.end(), to.begin(), to.end());
  out.insert(out.end(), at + static_cast<ptrdiff_t>(from.size()), bytes.end());
  return out;
}

// The segment at the marker repeated right after itself.
std::vector<uint8_t> Doubled(std::vector<uint8_t> bytes, uint8_t marker) {
  const size_t at = Find(bytes, marker);
  const std::vector<uint8_t> segment(
      bytes.begin() + static_cast<ptrdiff_t>(at),
      bytes.begin() + static_cast<ptrdiff_t>(at + SegmentSize(bytes, at)));
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at + segment.size()), segment.begin(),
               segment.end());
  return bytes;
}

// Table 0's code counts rewritten to claim three codes where two fit: two of 1 bit and one
// of 2 bits, the rest of its values at 16 bits.
std::vector<uint8_t> LyingHuffmanTable(std::vector<uint8_t> bytes) {
  const size_t counts = Find(bytes, 0xA6) + 5;
  int total = 0;
  for (int i = 0; i < 16; ++i) total += bytes[counts + static_cast<size_t>(i)];
  for (int i = 0; i < 16; ++i) bytes[counts + static_cast<size_t>(i)] = 0;
  bytes[counts] = 2;
  bytes[counts + 1] = 1;
  bytes[counts + 15] = static_cast<uint8_t>(total - 3);
  return bytes;
}

// A picture mostly flat, so that its blocks are long runs of zeros.
CGrayImage Spot() {
  CGrayImage image = Flat(64, 64, 128);
  for (int32_t y = 40; y < 50; ++y) {
    for (int32_t x = 40; x < 50; ++x) image.SetPixel(x, y, 20);
  }
  return image;
}

std::string Problem(const std::vector<uint8_t>& bytes,
                    const ImageSizeLimit& limit = ImageSizeLimit()) {
  CGrayImage image = Flat(3, 3, 1);
  ImageReadReport report;
  EXPECT_FALSE(DecodeWsq(bytes.data(), bytes.size(), image, limit, &report));
  EXPECT_TRUE(image.IsEmpty());
  return report.problem;
}

TEST(WsqTest, DamagedFilesAreRefusedWithTheDamageNamed) {
  const std::vector<uint8_t> good = Encoded(Ridges(80, 60), 0.75, 500);
  const size_t first_block = Find(good, 0xA3);
  const struct {
    std::vector<uint8_t> bytes;
    const char* says;
  } cases[] = {
      // Truncated.
      {std::vector<uint8_t>(good.begin(), good.end() - 2),
       "the file ends without an end-of-image marker (EOI)"},
      {std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(first_block + 9)),
       "the coded data of block 1 ends after"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 30), "the COM segment at byte 2 states"},
      // Markers out of order or missing.
      {Without(good, 0xA2), "a block (SOB) comes before the frame header (SOF)"},
      {Without(good, 0xA4), "a block (SOB) comes before the transform table (DTT)"},
      {Without(good, 0xA5), "a block (SOB) comes before the quantization table (DQT)"},
      {Doubled(good, 0xA2), "the file has a second frame header (SOF)"},
      {Set(good, 0xA8, 1, {0xAF}), "an unknown marker FFAF stands at byte 2"},
      {Set(good, 0xA3, 4, {5}), "block 1 uses Huffman table 5, which is not defined"},
      {Set(good, 0xA3, 4, {9}), "block 1 uses Huffman table 9, which is not defined"},
      // Segments whose lengths or fields do not add up.
      {Set(good, 0xA5, 2, {0x01, 0x84}), "the DQT segment is 388 bytes long, 389 are expected"},
      {Set(good, 0xA4, 2, {0xEA, 0x60}), "the DTT segment at byte"},
      {Set(good, 0xA4, 4, {8}), "the transform table's filter of 8 taps is not supported"},
      {Set(good, 0xA4, 6, {2}), "the transform table has a sign byte of 2"},
      {Set(good, 0xA6, 5, {200}), "Huffman table 0 claims"},
      {LyingHuffmanTable(good),
       "Huffman table 0: a Huffman table claims more codes of 2 bits than there are"},
      {Set(good, 0xA6, 4, {8}), "the DHT segment defines Huffman table 8 (0..7 are allowed)"},
      // Sizes that do not fit the coded data.
      {Set(good, 0xA2, 6, {0, 0}), "the frame header states a size of 80 x 0"},
      {Set(Encoded(Spot()), 0xA2, 6, {0, 16, 0, 16}), "zeros passes the end of block"},
      {Set(Encoded(Spot()), 0xA2, 6, {0, 200, 0, 200}), "ends after"},
      {Replaced(good, "PPI 500", "PPI 5x0"), "the NIST comment's PPI \"5x0\" is not a resolution"},
  };
  for (const auto& c : cases) {
    const std::string problem = Problem(c.bytes);
    EXPECT_NE(problem.find(c.says), std::string::npos) << "\"" << problem << "\", not: " << c.says;
  }
}

TEST(WsqTest, SizeOverTheLimitIsRefusedBeforeTheBlocks) {
  std::vector<uint8_t> bytes = Encoded(Ridges(40, 30));
  const size_t first_block = Find(bytes, 0xA3);
  bytes.resize(first_block);  // no coded data at all
  bytes = Set(bytes, 0xA2, 6, {0xFF, 0xFF, 0xFF, 0xFF});
  CGrayImage image;
  ImageReadReport report;
  EXPECT_FALSE(DecodeWsq(bytes.data(), bytes.size(), image, ImageSizeLimit(1000, 1000), &report));
  EXPECT_EQ(report.refused.width, 65535u);
  EXPECT_EQ(report.refused.height, 65535u);
  EXPECT_EQ(report.problem, "");
}

}  // namespace
}  // namespace dactyra
