#include "imaging/tiff_codecs.h"

#include <cstring>
#include <memory>

namespace dactyra {

void DecodePackBits(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                    size_t row_size) {
  std::memset(out, 0, out_size);
  if (row_size == 0) return;
  size_t pos = 0;
  for (size_t row_start = 0; row_start < out_size && pos < in_size; row_start += row_size) {
    const size_t row_end = std::min(out_size, row_start + row_size);
    size_t at = row_start;
    while (at < row_end && pos < in_size) {
      const int n = static_cast<int8_t>(in[pos++]);
      if (n >= 0) {
        const size_t count = static_cast<size_t>(n) + 1;
        const size_t present = std::min(count, in_size - pos);
        const size_t copied = std::min(present, row_end - at);
        std::memcpy(out + at, in + pos, copied);
        at += copied;
        pos += present;
      } else if (n != -128) {
        if (pos >= in_size) break;
        const size_t count = std::min(static_cast<size_t>(1 - n), row_end - at);
        std::memset(out + at, in[pos++], count);
        at += count;
      }
    }
  }
}

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 8193;

struct LzwEntry {
  uint16_t length;  // 0: empty
  uint16_t prefix;
  uint8_t last;
  uint8_t first;
};

class CLzwDecoder {
 public:
  CLzwDecoder(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size)
      : in_(in), in_bits_(static_cast<uint64_t>(in_size) * 8), out_(out), out_size_(out_size) {
    for (int i = 0; i < 256; ++i)
      table_[i] = {1, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  }

  void Run() {
    int code = ReadCode();
    if (code < 0 || code == kEndCode) return;
    if (code == kClearCode) code = -1;  // read the first code after the reset below
    for (;;) {
      // Reset: a Clear code, or the very start of the data without one.
      Reset();
      if (code < 0) code = ReadCode();
      while (code == kClearCode) code = ReadCode();
      if (code < 0 || code == kEndCode || !InTable(code)) return;
      Output(code);
      int previous = code;
      for (;;) {
        if (out_pos_ >= out_size_) return;
        code = ReadCode();
        if (code < 0 || code == kEndCode) return;
        if (code == kClearCode) {
          code = -1;
          break;
        }
        if (InTable(code)) {
          Output(code);
          AddEntry(next_, previous, table_[code].first);
          ++next_;
        } else {
          // The code being defined: previous string plus its own first byte.
          const uint8_t first = table_[previous].first;
          const int index = AddEntry(code, previous, first);
          if (index < 0) return;
          Output(index);
          next_ = code + 1;
        }
        previous = code;
      }
    }
  }

 private:
  bool InTable(int code) const { return code < kTableSize && table_[code].length != 0; }

  void Reset() {
    for (int i = kFirstFree; i < kTableSize; ++i) table_[i].length = 0;
    next_ = kFirstFree;
    width_ = 9;
  }

  // Adds previous + byte at the first empty entry at or after `at`; the entry's index, or -1
  // when the table is full.
  int AddEntry(int at, int previous, uint8_t byte) {
    int index = at;
    while (index < kTableSize && table_[index].length != 0) ++index;
    if (index >= kTableSize) return -1;
    const LzwEntry& prefix = table_[previous];
    table_[index] = {static_cast<uint16_t>(prefix.length + 1), static_cast<uint16_t>(previous),
                     byte, prefix.first};
    width_ = index >= 2046 ? 12 : index >= 1022 ? 11 : index >= 510 ? 10 : 9;
    return index;
  }

  void Output(int code) {
    const size_t length = table_[code].length;
    // Strings are written back to front; bytes past the decoded size are dropped.
    for (size_t i = length; i-- > 0;) {
      const size_t at = out_pos_ + i;
      if (at < out_size_) out_[at] = table_[code].last;
      code = table_[code].prefix;
    }
    out_pos_ += length;
  }

  int ReadCode() {
    if (bit_pos_ + width_ > in_bits_) return -1;
    int code = 0;
    for (int i = 0; i < width_; ++i, ++bit_pos_) {
      code = (code << 1) | ((in_[bit_pos_ >> 3] >> (7 - (bit_pos_ & 7))) & 1);
    }
    return code;
  }

  const uint8_t* in_;
  uint64_t in_bits_;
  uint64_t bit_pos_ = 0;
  uint8_t* out_;
  size_t out_size_;
  size_t out_pos_ = 0;
  int next_ = kFirstFree;
  int width_ = 9;
  LzwEntry table_[kTableSize];
};

}  // namespace

void DecodeLzw(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  std::memset(out, 0, out_size);
  // The table is 64 KB: on the heap rather than on a worker thread's stack.
  auto decoder = std::make_unique<CLzwDecoder>(in, in_size, out, out_size);
  decoder->Run();
}

}  // namespace dactyra
