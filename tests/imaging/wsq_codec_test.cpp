// The parts of the WSQ codec below the file format: the subband tree, the transform pair and
// the Huffman codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/wsq_huffman.h"
#include "imaging/wsq_transform.h"

namespace dactyra::wsq {
namespace {

struct Size {
  int32_t width;
  int32_t height;
  const char* why;
};

// Odd, even, tiny and one-sided sizes: the halves of odd lengths and the subbands that end
// up empty are where a split goes wrong.
const Size kSizes[] = {
    {1, 1, "one sample: every split leaves it in the low-low corner"},
    {1, 9, "one column"},
    {2, 2, "the smallest split of both directions"},
    {3, 7, "odd both ways"},
    {17, 5, "more levels across than down"},
    {33, 64, "odd width, power-of-two height"},
    {100, 37, "empty high halves only at the deepest levels"},
    {388, 374, "an FVC2002 DB1 print"},
};

TEST(WsqTransformTest, SubbandsTileThePictureExactly) {
  for (const Size& size : kSizes) {
    std::vector<int> covered(static_cast<size_t>(size.width) * size.height, 0);
    for (const Region& r : SubbandLayout(size.width, size.height)) {
      ASSERT_GE(r.width, 0) << size.why;
      ASSERT_GE(r.height, 0) << size.why;
      for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
          ASSERT_TRUE(x < size.width && y < size.height) << size.why;
          ++covered[static_cast<size_t>(y) * size.width + x];
        }
      }
    }
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int c) { return c == 1; }))
        << size.why;
  }
}

TEST(WsqTransformTest, SubbandSizesOfA512Square) {
  // Five levels in the lowest corner, four in most of the low quarter, one in the high ones.
  const auto layout = SubbandLayout(512, 512);
  const struct {
    int subband;
    Region region;
  } expected[] = {
      {0, {0, 0, 16, 16}},        {3, {16, 16, 16, 16}},    {4, {32, 0, 32, 32}},
      {18, {96, 96, 32, 32}},     {19, {128, 0, 32, 32}},   {50, {96, 224, 32, 32}},
      {51, {128, 128, 128, 128}}, {52, {256, 0, 128, 128}}, {59, {128, 384, 128, 128}},
      {63, {384, 384, 128, 128}},
  };
  for (const auto& e : expected) {
    const Region& r = layout[static_cast<size_t>(e.subband)];
    EXPECT_EQ(r.x, e.region.x) << e.subband;
    EXPECT_EQ(r.y, e.region.y) << e.subband;
    EXPECT_EQ(r.width, e.region.width) << e.subband;
    EXPECT_EQ(r.height, e.region.height) << e.subband;
  }
}

TEST(WsqTransformTest, InverseUndoesForward) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-128.0f, 128.0f);
  for (const Size& size : kSizes) {
    std::vector<float> original(static_cast<size_t>(size.width) * size.height);
    for (float& v : original) v = sample(random);
    std::vector<float> samples = original;
    ForwardTransform(samples.data(), size.width, size.height, StandardFilters());
    InverseTransform(samples.data(), size.width, size.height, StandardFilters());
    float worst = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      worst = std::max(worst, std::abs(samples[i] - original[i]));
    }
    EXPECT_LT(worst, 1e-3f) << size.why;
  }
}

TEST(WsqTransformTest, ConstantPictureLeavesOnlyTheLowestSubband) {
  // The low-pass filter passes a constant scaled by its sum, the high-pass filter not at all.
  std::vector<float> samples(64 * 48, 1.0f);
  ForwardTransform(samples.data(), 64, 48, StandardFilters());
  const auto layout = SubbandLayout(64, 48);
  for (int k = 0; k < kSubbands; ++k) {
    const Region& r = layout[static_cast<size_t>(k)];
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      for (int32_t x = r.x; x < r.x + r.width; ++x) {
        const float v = samples[static_cast<size_t>(y) * 64 + x];
        if (k == 0) {
          EXPECT_NEAR(v, std::pow(2.0, 5), 0.01) << "(" << x << ", " << y << ")";
        } else {
          EXPECT_NEAR(v, 0.0, 1e-4) << "subband " << k;
        }
      }
    }
  }
}

// Decodes the code of every symbol through the decoder, bit by bit.
int Decode(const HuffmanDecoder& decoder, uint16_t code, int length) {
  for (int n = 1; n <= length; ++n) {
    const int symbol = decoder.Lookup(code >> (length - n), n);
    if (symbol >= 0) return n == length ? symbol : -2;  // -2: a shorter code is a prefix
  }
  return -1;
}

TEST(WsqHuffmanTest, BuiltCodesArePrefixFreeAndShort) {
  std::array<uint32_t, 256> one{};
  one[180] = 10;
  std::array<uint32_t, 256> two{};
  two[1] = 5;
  two[200] = 1;
  std::array<uint32_t, 256> uniform{};
  uniform.fill(3);
  std::array<uint32_t, 256> fibonacci{};  // unlimited, the longest code would be 40 bits
  uint32_t a = 1;
  uint32_t b = 1;
  for (int s = 0; s < 40; ++s) {
    fibonacci[static_cast<size_t>(s)] = a;
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  const struct {
    std::array<uint32_t, 256> frequencies;
    const char* why;
  } cases[] = {
      {one, "a single symbol still gets a code, not the all-ones one"},
      {two, "two symbols"},
      {uniform, "all 256 symbols"},
      {fibonacci, "lengths over 16 bits folded back"},
      {std::array<uint32_t, 256>{}, "no symbol at all: a writable table"},
  };
  for (const auto& c : cases) {
    const HuffmanTable table = BuildHuffmanTable(c.frequencies);
    ASSERT_EQ(HuffmanTableProblem(table), "") << c.why;
    const HuffmanCodes codes = CodesOf(table);
    const HuffmanDecoder decoder(table);
    for (int s = 0; s < 256; ++s) {
      if (c.frequencies[static_cast<size_t>(s)] == 0) continue;
      const int length = codes.length[static_cast<size_t>(s)];
      ASSERT_GE(length, 1) << c.why << ", symbol " << s;
      ASSERT_LE(length, kMaxCodeLength) << c.why;
      EXPECT_NE(codes.code[static_cast<size_t>(s)], (1u << length) - 1) << c.why << ", all ones";
      EXPECT_EQ(Decode(decoder, codes.code[static_cast<size_t>(s)], length), s) << c.why;
    }
  }
}

TEST(WsqHuffmanTest, TablesThatLieAreRefused) {
  HuffmanTable empty;
  HuffmanTable mismatched;
  mismatched.counts[2] = 3;
  mismatched.symbols = {1, 2};
  HuffmanTable three_one_bit_codes;
  three_one_bit_codes.counts[0] = 3;
  three_one_bit_codes.symbols = {1, 2, 3};
  HuffmanTable too_many_of_five_bits;
  too_many_of_five_bits.counts[3] = 15;  // 16 of 4 bits would be all
  too_many_of_five_bits.counts[4] = 3;   // one code of 4 bits left: two of 5 bits
  too_many_of_five_bits.symbols.assign(18, 7);
  const struct {
    HuffmanTable table;
    const char* says;
  } cases[] = {
      {empty, "a Huffman table holds no codes"},
      {mismatched, "a Huffman table's code counts do not match its values"},
      {three_one_bit_codes, "a Huffman table claims more codes of 1 bits than there are"},
      {too_many_of_five_bits, "a Huffman table claims more codes of 5 bits than there are"},
  };
  for (const auto& c : cases) EXPECT_EQ(HuffmanTableProblem(c.table), c.says);
}

}  // namespace
}  // namespace dactyra::wsq
