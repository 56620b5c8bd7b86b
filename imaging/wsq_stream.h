// What WSQ's encoder and decoder share: the markers, the frame and table fields, the split
// of the subbands into the three coded blocks, and the symbols of the entropy-coded data.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/wsq_transform.h"

namespace dactyra::wsq {

enum Marker : uint16_t {
  kStartOfImage = 0xFFA0,
  kEndOfImage = 0xFFA1,
  kStartOfFrame = 0xFFA2,
  kStartOfBlock = 0xFFA3,
  kTransformTable = 0xFFA4,
  kQuantizationTable = 0xFFA5,
  kHuffmanTable = 0xFFA6,
  kRestartInterval = 0xFFA7,
  kComment = 0xFFA8,
  kFirstRestart = 0xFFB0,
  kLastRestart = 0xFFB7,
};

// The subbands of each coded block: [kBlockStart[b], kBlockStart[b + 1]).
constexpr int kBlocks = 3;
constexpr std::array<int, kBlocks + 1> kBlockStart = {0, 19, 52, kCodedSubbands};

constexpr int kHuffmanTables = 8;

// Symbols of the coded data: 1-100 a run of that many zeros; escapes followed by 8 or 16
// bits; 107-254 the values -73..74 (value + 180; 180 itself is not used).
constexpr int kLongestShortRun = 100;
constexpr int kPositive8 = 101;
constexpr int kNegative8 = 102;
constexpr int kPositive16 = 103;
constexpr int kNegative16 = 104;
constexpr int kRun8 = 105;
constexpr int kRun16 = 106;
constexpr int kValueOffset = 180;
constexpr int kLowestDirect = -73;
constexpr int kHighestDirect = 74;
constexpr int32_t kLargestValue = 65535;

// The frame header: 17 bytes with its length.
constexpr uint16_t kFrameHeaderLength = 17;
// The quantization table: bin centre and 64 pairs of bin and zero-bin widths.
constexpr uint16_t kQuantizationTableLength = 2 + 3 + kSubbands * 6;

// The NIST comment that carries the image's attributes, among them its resolution ("PPI").
constexpr char kNistCommentTag[] = "NIST_COM";

// A decimal with its scale: digits / 10^scale, as the frame and tables store numbers.
double ScaledValue(uint32_t digits, uint8_t scale);
// The closest such decimal to value (>= 0) whose digits fit max_digits.
void ToScaled(double value, uint32_t max_digits, uint32_t& digits, uint8_t& scale);

}  // namespace dactyra::wsq
