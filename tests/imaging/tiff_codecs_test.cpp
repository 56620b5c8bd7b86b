#include "imaging/tiff_codecs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dactyra {
namespace {

// Packs 9-bit codes most significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<int>& codes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    bits = (bits << 9) | static_cast<uint32_t>(code);
    count += 9;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits >> (count - 8)));
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<uint8_t>(bits << (8 - count)));
  return out;
}

std::string Lzw(const std::vector<int>& codes, size_t out_size) {
  const std::vector<uint8_t> in = PackCodes(codes);
  std::string out(out_size, '?');
  DecodeLzw(in.data(), in.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

TEST(LzwTest, DecodesTableAndNewCodes) {
  EXPECT_EQ(Lzw({256, 'A', 'B', 258, 257}, 4), "ABAB");
  EXPECT_EQ(Lzw({256, 'A', 258, 257}, 3), "AAA");  // a code defined by its own use
  EXPECT_EQ(Lzw({256, 'A', 256, 'B', 257}, 2), "AB");
}

TEST(LzwTest, DataWithoutClearCodeStartsWithAFreshTable) {
  EXPECT_EQ(Lzw({'A', 'B', 258, 257}, 4), "ABAB");
  EXPECT_EQ(Lzw({'Z', 257}, 1), "Z");
}

TEST(LzwTest, OutputIsBoundedAndPadded) {
  EXPECT_EQ(Lzw({256, 'A', 'B', 258, 257}, 3), "ABA");
  EXPECT_EQ(Lzw({256, 'A', 257}, 3), std::string("A\0\0", 3));
  // A code past the next free entry still stands for the previous string and its first byte.
  EXPECT_EQ(Lzw({256, 'A', 300, 257}, 2), "AA");
  EXPECT_EQ(Lzw({256, 400}, 2), std::string(2, '\0'));
}

TEST(PackBitsTest, SampleFromTheFormatDescription) {
  const std::vector<uint8_t> in = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA,
                                   0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};
  const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA,
                                         0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA,
                                         0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  std::vector<uint8_t> out(expected.size());
  DecodePackBits(in.data(), in.size(), out.data(), out.size(), out.size());
  EXPECT_EQ(out, expected);
}

TEST(PackBitsTest, RunsAreCutAtTheRowEnd) {
  // Rows of 2: a run of 3, a literal of 3 and a no-op; missing input leaves zeros.
  const std::vector<uint8_t> in = {0xFE, 7, 0x02, 1, 2, 3, 0x80, 0x00, 9};
  std::vector<uint8_t> out(8, 0xEE);
  DecodePackBits(in.data(), in.size(), out.data(), out.size(), 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 1, 2, 9, 0, 0, 0}));
}

}  // namespace
}  // namespace dactyra
