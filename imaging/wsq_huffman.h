// Huffman codes of WSQ's entropy-coded data, in the form a DHT segment carries them: how many
// codes there are of each length from 1 to 16 bits, and the symbols in code order. Codes are
// canonical: shorter codes first, each code one more than the one before it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dactyra::wsq {

constexpr int kMaxCodeLength = 16;

struct HuffmanTable {
  std::array<uint8_t, kMaxCodeLength> counts{};  // counts[i]: codes of i + 1 bits
  std::vector<uint8_t> symbols;
};

// An optimal code for the symbol frequencies, limited to 16 bits, in which no code is all
// one bits (the padding before a marker is one bits). Symbols of frequency 0 get no code; a
// table without any symbol gets one for symbol 0, so that it can be written.
HuffmanTable BuildHuffmanTable(const std::array<uint32_t, 256>& frequencies);

// Empty when the table describes a prefix code, else why not: a table read from a file may
// claim more codes of a length than that length has.
std::string HuffmanTableProblem(const HuffmanTable& table);

// Code and length of every symbol (length 0: no code), for writing.
struct HuffmanCodes {
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};
};
HuffmanCodes CodesOf(const HuffmanTable& table);

// Decodes one bit at a time by the largest code of each length. Only for a table that
// HuffmanTableProblem accepts.
class HuffmanDecoder {
 public:
  HuffmanDecoder() = default;
  explicit HuffmanDecoder(const HuffmanTable& table);
  // After reading the code's bits so far (code, its length in bits): the symbol when the
  // code is complete, -1 when more bits are needed.
  int Lookup(uint32_t code, int length) const;

 private:
  std::array<int32_t, kMaxCodeLength + 1> max_code_{};  // -1: no codes of that length
  std::array<int32_t, kMaxCodeLength + 1> first_code_{};
  std::array<int32_t, kMaxCodeLength + 1> first_index_{};
  std::vector<uint8_t> symbols_;
};

}  // namespace dactyra::wsq
