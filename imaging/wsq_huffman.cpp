#include "imaging/wsq_huffman.h"

#include <algorithm>
#include <numeric>

#include "base/text.h"

namespace dactyra::wsq {

namespace {

// Huffman code lengths for the frequencies (0: no code): the two lightest groups are merged
// until one is left, and every symbol in a merged group gets one bit longer.
std::vector<int> CodeLengths(const std::vector<uint64_t>& frequencies) {
  const size_t n = frequencies.size();
  std::vector<int> lengths(n, 0);
  std::vector<uint64_t> weight(frequencies);
  std::vector<int> group(n);
  std::iota(group.begin(), group.end(), 0);
  std::vector<int> alive;
  for (size_t i = 0; i < n; ++i) {
    if (frequencies[i] > 0) alive.push_back(static_cast<int>(i));
  }
  if (alive.size() == 1) lengths[static_cast<size_t>(alive[0])] = 1;
  while (alive.size() > 1) {
    // Lightest first; among equals the later symbol, so that results do not depend on order.
    std::sort(alive.begin(), alive.end(), [&](int a, int b) {
      const uint64_t wa = weight[static_cast<size_t>(a)];
      const uint64_t wb = weight[static_cast<size_t>(b)];
      return wa != wb ? wa < wb : a > b;
    });
    const int keep = alive[0];
    const int gone = alive[1];
    weight[static_cast<size_t>(keep)] += weight[static_cast<size_t>(gone)];
    for (size_t i = 0; i < n; ++i) {
      if (group[i] == gone) group[i] = keep;
      if (group[i] == keep && frequencies[i] > 0) ++lengths[i];
    }
    alive.erase(alive.begin() + 1);
  }
  return lengths;
}

}  // namespace

HuffmanTable BuildHuffmanTable(const std::array<uint32_t, 256>& frequencies) {
  // One reserved symbol (index 256) of the lowest weight takes the all-ones code of the
  // longest length; it is dropped at the end.
  std::vector<uint64_t> weights(frequencies.begin(), frequencies.end());
  if (std::all_of(weights.begin(), weights.end(), [](uint64_t w) { return w == 0; })) {
    weights[0] = 1;
  }
  weights.push_back(1);
  const std::vector<int> lengths = CodeLengths(weights);
  // Counts by length, then lengths over 16 bits folded back as the JPEG standard's
  // adjustment does: two codes of the longest length become one of that length minus one
  // and one code of a shorter length splits.
  std::vector<int> counts(64, 0);
  for (int length : lengths) {
    if (length > 0) ++counts[static_cast<size_t>(length)];
  }
  for (int i = 63; i > kMaxCodeLength; --i) {
    while (counts[static_cast<size_t>(i)] > 0) {
      int j = i - 2;
      while (counts[static_cast<size_t>(j)] == 0) --j;
      counts[static_cast<size_t>(i)] -= 2;
      counts[static_cast<size_t>(i - 1)] += 1;
      counts[static_cast<size_t>(j + 1)] += 2;
      counts[static_cast<size_t>(j)] -= 1;
    }
  }
  int longest = kMaxCodeLength;
  while (counts[static_cast<size_t>(longest)] == 0) --longest;
  --counts[static_cast<size_t>(longest)];  // the reserved symbol's code
  HuffmanTable table;
  for (int i = 1; i <= kMaxCodeLength; ++i) {
    table.counts[static_cast<size_t>(i - 1)] = static_cast<uint8_t>(counts[static_cast<size_t>(i)]);
  }
  // Symbols by their unlimited length, shortest first: the folding keeps that order.
  std::vector<int> order;
  for (int s = 0; s < 256; ++s) {
    if (lengths[static_cast<size_t>(s)] > 0) order.push_back(s);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return lengths[static_cast<size_t>(a)] < lengths[static_cast<size_t>(b)];
  });
  for (int s : order) table.symbols.push_back(static_cast<uint8_t>(s));
  return table;
}

std::string HuffmanTableProblem(const HuffmanTable& table) {
  size_t total = 0;
  for (uint8_t count : table.counts) total += count;
  if (total == 0) return "a Huffman table holds no codes";
  if (total != table.symbols.size()) return "a Huffman table's code counts do not match its values";
  uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code += table.counts[static_cast<size_t>(length - 1)];
    if (code > (uint32_t{1} << length)) {
      return FormatText("a Huffman table claims more codes of %d bits than there are", length);
    }
    code <<= 1;
  }
  return std::string();
}

HuffmanCodes CodesOf(const HuffmanTable& table) {
  HuffmanCodes codes;
  uint32_t code = 0;
  size_t index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    for (int i = 0; i < table.counts[static_cast<size_t>(length - 1)]; ++i) {
      const uint8_t symbol = table.symbols[index++];
      codes.code[symbol] = static_cast<uint16_t>(code++);
      codes.length[symbol] = static_cast<uint8_t>(length);
    }
    code <<= 1;
  }
  return codes;
}

HuffmanDecoder::HuffmanDecoder(const HuffmanTable& table) : symbols_(table.symbols) {
  int32_t code = 0;
  int32_t index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    const int32_t count = table.counts[static_cast<size_t>(length - 1)];
    first_code_[static_cast<size_t>(length)] = code;
    first_index_[static_cast<size_t>(length)] = index;
    max_code_[static_cast<size_t>(length)] = count > 0 ? code + count - 1 : -1;
    code = (code + count) << 1;
    index += count;
  }
}

int HuffmanDecoder::Lookup(uint32_t code, int length) const {
  const int32_t max = max_code_[static_cast<size_t>(length)];
  if (max < 0 || static_cast<int32_t>(code) > max) return -1;
  const int32_t offset = static_cast<int32_t>(code) - first_code_[static_cast<size_t>(length)];
  if (offset < 0) return -1;
  return symbols_[static_cast<size_t>(first_index_[static_cast<size_t>(length)] + offset)];
}

}  // namespace dactyra::wsq
