// Reading WSQ files: the markers and their segments in any order the format allows, every
// length checked against the bytes present, the frame's size checked against the limit
// before anything is allocated, then the coded blocks, the inverse transform and the pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/text.h"
#include "imaging/wsq_format.h"
#include "imaging/wsq_huffman.h"
#include "imaging/wsq_stream.h"

namespace dactyra {

namespace {

using namespace wsq;

// What is wrong with the file, in the words the user is shown.
class Damage : public std::runtime_error {
 public:
  explicit Damage(const std::string& what) : std::runtime_error(what) {}
};

// The image is over the limit: not damage, but the end of decoding all the same.
struct OverLimit {};

const char* MarkerName(uint16_t marker) {
  switch (marker) {
    case kStartOfFrame:
      return "SOF";
    case kStartOfBlock:
      return "SOB";
    case kTransformTable:
      return "DTT";
    case kQuantizationTable:
      return "DQT";
    case kHuffmanTable:
      return "DHT";
    case kRestartInterval:
      return "DRT";
    case kComment:
      return "COM";
    default:
      return "unknown";
  }
}

// The bytes of one segment, read field by field; running past its end is damage.
class Segment {
 public:
  Segment(const uint8_t* data, size_t size, const char* name)
      : data_(data), size_(size), name_(name) {}
  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    const uint16_t value = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return value;
  }
  uint32_t U32() {
    const uint32_t high = U16();
    return high << 16 | U16();
  }
  size_t Left() const { return size_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }
  void ExpectLength(size_t expected) const {
    if (size_ + 2 != expected) {
      throw Damage(FormatText("the %s segment is %zu bytes long, %zu are expected", name_,
                              size_ + 2, expected));
    }
  }

 private:
  void Need(size_t n) const {
    if (n > size_ - pos_) throw Damage(FormatText("the %s segment ends inside a field", name_));
  }
  const uint8_t* data_;
  size_t size_;
  const char* name_;
  size_t pos_ = 0;
};

// The PPI a comment states: -1 when it is no NIST comment or has no PPI line, 0 for a PPI
// of -1 (not known), else 1..99999.
int32_t CommentResolution(const uint8_t* text, size_t size) {
  const size_t tag = sizeof kNistCommentTag - 1;
  if (size < tag || std::memcmp(text, kNistCommentTag, tag) != 0) return -1;
  const std::string comment(reinterpret_cast<const char*>(text), size);
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    const std::string line = comment.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 4, "PPI ") != 0) continue;
    std::string value = line.substr(4);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == ' ' || value.back() == '\0')) {
      value.pop_back();
    }
    char* stop = nullptr;
    const long ppi = std::strtol(value.c_str(), &stop, 10);
    if (value.empty() || *stop != '\0' || ppi == 0 || ppi < -1 || ppi > 99999) {
      throw Damage("the NIST comment's PPI \"" + EscapeControlCharacters(value) +
                   "\" is not a resolution");
    }
    return ppi == -1 ? 0 : static_cast<int32_t>(ppi);
  }
  return -1;
}

struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  double mean = 0;
  double rescale = 0;
};

struct Quantizer {
  double bin_center = 0;
  std::array<double, kSubbands> bin_width{};
  std::array<double, kSubbands> zero_width{};
};

// The entropy-coded data after an SOB: bits most significant first, a 0xFF byte followed by
// a stuffed 0x00; a restart marker drops the code begun before it; any other marker ends the
// data.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
  struct CutShort {};

  int Bit() {
    if (left_ == 0) Fetch();
    --left_;
    return (byte_ >> left_) & 1;
  }
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | static_cast<uint32_t>(Bit());
    return value;
  }
  // Whether a restart marker was crossed since the last call.
  bool TakeRestart() {
    const bool restarted = restarted_;
    restarted_ = false;
    return restarted;
  }
  // The first byte not yet read: the rest of the current byte is padding.
  size_t Position() const { return pos_; }

 private:
  void Fetch() {
    while (true) {
      if (pos_ >= size_) throw CutShort{};
      const uint8_t b = data_[pos_];
      if (b != 0xFF) {
        ++pos_;
        byte_ = b;
        left_ = 8;
        return;
      }
      if (pos_ + 1 >= size_) throw CutShort{};
      const uint16_t next = data_[pos_ + 1];
      if (next == 0x00) {
        pos_ += 2;
        byte_ = 0xFF;
        left_ = 8;
        return;
      }
      const uint16_t marker = static_cast<uint16_t>(0xFF00 | next);
      if (marker < kFirstRestart || marker > kLastRestart) throw CutShort{};
      pos_ += 2;
      restarted_ = true;
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  uint8_t byte_ = 0;
  int left_ = 0;
  bool restarted_ = false;
};

class WsqDecoder {
 public:
  WsqDecoder(const uint8_t* data, size_t size, const ImageSizeLimit& limit, ImageReadReport* report)
      : data_(data), size_(size), limit_(limit), report_(report) {}

  void Decode(CGrayImage& image) {
    pos_ = 2;  // after SOI
    while (true) {
      const uint16_t marker = NextMarker();
      if (marker == kEndOfImage) break;
      if (marker == kStartOfBlock) {
        ReadBlock(TakeSegment(marker));
        continue;
      }
      Segment segment = TakeSegment(marker);
      switch (marker) {
        case kStartOfFrame:
          ReadFrame(segment);
          break;
        case kTransformTable:
          ReadTransformTable(segment);
          break;
        case kQuantizationTable:
          ReadQuantizationTable(segment);
          break;
        case kHuffmanTable:
          ReadHuffmanTables(segment);
          break;
        case kRestartInterval:
          segment.ExpectLength(4);
          break;
        case kComment: {
          const int32_t ppi = CommentResolution(segment.Here(), segment.Left());
          if (ppi >= 0) report_->resolution = ppi;
          break;
        }
        default:
          throw Damage(FormatText("an unknown marker %04X stands at byte %zu", marker, pos_ - 4));
      }
    }
    if (!have_frame_) throw Damage("the file has no frame header (SOF)");
    if (filters_.low.empty()) throw Damage("the file has no transform table (DTT)");
    for (int b = blocks_read_; b < kBlocks; ++b) {
      if (have_quantizer_ && BlockCoefficients(b) > 0) {
        throw Damage(FormatText("the image ends after %d of its %d coded blocks", blocks_read_,
                                CodedBlocks()));
      }
    }
    Reconstruct(image);
  }

 private:
  // The marker at the current position; SOI again or bytes that are no marker are damage.
  uint16_t NextMarker() {
    if (pos_ + 2 > size_) throw Damage("the file ends without an end-of-image marker (EOI)");
    const uint16_t marker = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    if (data_[pos_] != 0xFF || marker == kStartOfImage || marker < kStartOfImage) {
      throw Damage(FormatText("byte %zu should begin a marker", pos_));
    }
    pos_ += 2;
    return marker;
  }

  // The segment after the marker, by its length field; the position moves past it.
  Segment TakeSegment(uint16_t marker) {
    const char* name = MarkerName(marker);
    if (marker < kStartOfFrame || marker > kComment) {
      throw Damage(FormatText("an unknown marker %04X stands at byte %zu", marker, pos_ - 2));
    }
    if (pos_ + 2 > size_) throw Damage(FormatText("the file ends inside the %s segment", name));
    const size_t length = static_cast<size_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    if (length < 2) throw Damage(FormatText("the %s segment states a length of %zu", name, length));
    if (length > size_ - pos_) {
      throw Damage(FormatText("the %s segment at byte %zu states %zu bytes, %zu are left", name,
                              pos_ - 2, length, size_ - pos_));
    }
    Segment segment(data_ + pos_ + 2, length - 2, name);
    pos_ += length;
    return segment;
  }

  void ReadFrame(Segment& s) {
    if (have_frame_) throw Damage("the file has a second frame header (SOF)");
    s.ExpectLength(kFrameHeaderLength);
    s.Skip(2);  // black and white calibration values: the pixels are clamped to 0..255
    const uint16_t height = s.U16();
    const uint16_t width = s.U16();
    const uint8_t mean_scale = s.U8();
    const uint16_t mean = s.U16();
    const uint8_t rescale_scale = s.U8();
    const uint16_t rescale = s.U16();
    if (width == 0 || height == 0) {
      throw Damage(FormatText("the frame header states a size of %u x %u", width, height));
    }
    if (!limit_.Allows(width, height)) {
      report_->refused = {width, height};
      throw OverLimit{};
    }
    frame_.width = width;
    frame_.height = height;
    frame_.mean = ScaledValue(mean, mean_scale);
    frame_.rescale = ScaledValue(rescale, rescale_scale);
    samples_.assign(static_cast<size_t>(width) * height, 0.0f);
    layout_ = SubbandLayout(width, height);
    have_frame_ = true;
  }

  void ReadTransformTable(Segment& s) {
    const uint8_t low_length = s.U8();
    const uint8_t high_length = s.U8();
    for (uint8_t length : {low_length, high_length}) {
      if (length % 2 == 0 || length > 31) {
        throw Damage(
            FormatText("the transform table's filter of %u taps is not supported (odd "
                       "lengths up to 31 are)",
                       length));
      }
    }
    const size_t low_taps = (low_length + 1u) / 2;
    const size_t high_taps = (high_length + 1u) / 2;
    s.ExpectLength(4 + 6 * (low_taps + high_taps));
    FilterBank filters;
    for (size_t i = 0; i < low_taps + high_taps; ++i) {
      const uint8_t sign = s.U8();
      const uint8_t scale = s.U8();
      const uint32_t digits = s.U32();
      if (sign > 1) throw Damage(FormatText("the transform table has a sign byte of %u", sign));
      const double value = (sign == 1 ? -1.0 : 1.0) * ScaledValue(digits, scale);
      (i < low_taps ? filters.low : filters.high).push_back(value);
    }
    filters_ = filters;
  }

  void ReadQuantizationTable(Segment& s) {
    s.ExpectLength(kQuantizationTableLength);
    const uint8_t center_scale = s.U8();
    const uint16_t center = s.U16();
    quantizer_.bin_center = ScaledValue(center, center_scale);
    for (int k = 0; k < kSubbands; ++k) {
      const uint8_t width_scale = s.U8();
      const uint16_t width = s.U16();
      const uint8_t zero_scale = s.U8();
      const uint16_t zero = s.U16();
      quantizer_.bin_width[static_cast<size_t>(k)] = ScaledValue(width, width_scale);
      quantizer_.zero_width[static_cast<size_t>(k)] = ScaledValue(zero, zero_scale);
    }
    have_quantizer_ = true;
  }

  void ReadHuffmanTables(Segment& s) {
    while (s.Left() > 0) {
      const uint8_t id = s.U8();
      if (id >= kHuffmanTables) {
        throw Damage(FormatText("the DHT segment defines Huffman table %u (0..%d are allowed)", id,
                                kHuffmanTables - 1));
      }
      HuffmanTable table;
      size_t values = 0;
      for (auto& count : table.counts) {
        count = s.U8();
        values += count;
      }
      if (values > s.Left()) {
        throw Damage(FormatText("Huffman table %u claims %zu values, %zu bytes are left", id,
                                values, s.Left()));
      }
      table.symbols.assign(s.Here(), s.Here() + values);
      s.Skip(values);
      const std::string problem = HuffmanTableProblem(table);
      if (!problem.empty()) throw Damage(FormatText("Huffman table %u: ", id) + problem);
      decoders_[id] = HuffmanDecoder(table);
      have_table_[id] = true;
    }
  }

  // The subbands of block b that hold coded coefficients.
  std::vector<int> CodedSubbandsOf(int b) const {
    std::vector<int> subbands;
    for (int k = kBlockStart[static_cast<size_t>(b)]; k < kBlockStart[static_cast<size_t>(b) + 1];
         ++k) {
      const Region& r = layout_[static_cast<size_t>(k)];
      if (quantizer_.bin_width[static_cast<size_t>(k)] > 0 && r.width > 0 && r.height > 0) {
        subbands.push_back(k);
      }
    }
    return subbands;
  }

  size_t BlockCoefficients(int b) const {
    size_t count = 0;
    for (int k : CodedSubbandsOf(b)) {
      const Region& r = layout_[static_cast<size_t>(k)];
      count += static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    }
    return count;
  }

  int CodedBlocks() const {
    int blocks = 0;
    for (int b = 0; b < kBlocks; ++b) blocks += BlockCoefficients(b) > 0 ? 1 : 0;
    return blocks;
  }

  void ReadBlock(Segment s) {
    s.ExpectLength(3);
    const uint8_t table = s.U8();
    const int block = blocks_read_ + 1;
    if (!have_frame_) throw Damage("a block (SOB) comes before the frame header (SOF)");
    if (filters_.low.empty()) throw Damage("a block (SOB) comes before the transform table (DTT)");
    if (!have_quantizer_) {
      throw Damage("a block (SOB) comes before the quantization table (DQT)");
    }
    if (blocks_read_ >= kBlocks) throw Damage("the file has more than three blocks (SOB)");
    if (table >= kHuffmanTables || !have_table_[table]) {
      throw Damage(
          FormatText("block %d uses Huffman table %u, which is not defined", block, table));
    }
    DecodeBlock(blocks_read_, decoders_[table]);
    ++blocks_read_;
  }

  // Fills the coefficients of block b from the coded data at the current position, then
  // moves to the marker after it.
  void DecodeBlock(int b, const HuffmanDecoder& decoder) {
    const std::vector<int> subbands = CodedSubbandsOf(b);
    const size_t total = BlockCoefficients(b);
    BitReader bits(data_, size_, pos_);
    size_t done = 0;
    size_t subband = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Coefficient positions run row by row through each subband, subband after subband.
    auto place = [&](float value) {
      const int k = subbands[subband];
      const Region& r = layout_[static_cast<size_t>(k)];
      samples_[static_cast<size_t>(r.y + y) * static_cast<size_t>(frame_.width) +
               static_cast<size_t>(r.x + x)] = value;
      if (++x == r.width) {
        x = 0;
        if (++y == r.height) {
          y = 0;
          ++subband;
        }
      }
      ++done;
    };
    try {
      while (done < total) {
        const int symbol = NextSymbol(bits, decoder, b);
        int32_t value = 0;
        uint32_t run = 0;
        if (symbol >= 1 && symbol <= kLongestShortRun) {
          run = static_cast<uint32_t>(symbol);
        } else if (symbol == kRun8 || symbol == kRun16) {
          run = bits.Bits(symbol == kRun8 ? 8 : 16);
        } else if (symbol >= kPositive8 && symbol <= kNegative16) {
          const uint32_t magnitude = bits.Bits(symbol <= kNegative8 ? 8 : 16);
          value = (symbol == kPositive8 || symbol == kPositive16)
                      ? static_cast<int32_t>(magnitude)
                      : -static_cast<int32_t>(magnitude);
        } else if (symbol >= kValueOffset + kLowestDirect &&
                   symbol <= kValueOffset + kHighestDirect && symbol != kValueOffset) {
          value = symbol - kValueOffset;
        } else {
          throw Damage(
              FormatText("block %d holds the symbol %d, which codes nothing", b + 1, symbol));
        }
        if (run > 0) {
          if (run > total - done) {
            throw Damage(FormatText("a run of %u zeros passes the end of block %d", run, b + 1));
          }
          for (uint32_t i = 0; i < run; ++i) place(0.0f);
        } else {
          place(Dequantize(value, subbands[subband]));
        }
      }
    } catch (const BitReader::CutShort&) {
      throw Damage(FormatText("the coded data of block %d ends after %zu of its %zu coefficients",
                              b + 1, done, total));
    }
    // The rest of the last byte is padding; anything before the next marker is ignored.
    pos_ = bits.Position();
    while (pos_ + 1 < size_ && !(data_[pos_] == 0xFF && data_[pos_ + 1] != 0x00 &&
                                 (data_[pos_ + 1] < (kFirstRestart & 0xFF) ||
                                  data_[pos_ + 1] > (kLastRestart & 0xFF)))) {
      ++pos_;
    }
  }

  int NextSymbol(BitReader& bits, const HuffmanDecoder& decoder, int b) {
    uint32_t code = 0;
    int length = 0;
    bits.TakeRestart();
    while (true) {
      const int bit = bits.Bit();
      if (bits.TakeRestart()) {
        code = 0;
        length = 0;
      }
      code = code << 1 | static_cast<uint32_t>(bit);
      ++length;
      const int symbol = decoder.Lookup(code, length);
      if (symbol >= 0) return symbol;
      if (length == kMaxCodeLength) {
        throw Damage(FormatText("block %d holds a code its Huffman table does not define", b + 1));
      }
    }
  }

  float Dequantize(int32_t value, int k) const {
    const double q = quantizer_.bin_width[static_cast<size_t>(k)];
    const double half_zero = quantizer_.zero_width[static_cast<size_t>(k)] / 2;
    const double c = quantizer_.bin_center;
    if (value > 0) return static_cast<float>((value - c) * q + half_zero);
    if (value < 0) return static_cast<float>((value + c) * q - half_zero);
    return 0.0f;
  }

  void Reconstruct(CGrayImage& image) {
    InverseTransform(samples_.data(), frame_.width, frame_.height, filters_);
    CGrayImage result;
    result.SetSize(frame_.width, frame_.height);
    uint8_t* out = result.Pixels();
    for (size_t i = 0; i < samples_.size(); ++i) {
      const double value = std::floor(samples_[i] * frame_.rescale + frame_.mean + 0.5);
      out[i] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
    }
    image = std::move(result);
  }

  const uint8_t* data_;
  size_t size_;
  ImageSizeLimit limit_;
  ImageReadReport* report_;
  size_t pos_ = 0;
  bool have_frame_ = false;
  bool have_quantizer_ = false;
  Frame frame_;
  FilterBank filters_;
  Quantizer quantizer_;
  std::array<HuffmanDecoder, kHuffmanTables> decoders_{};
  std::array<bool, kHuffmanTables> have_table_{};
  std::array<Region, kSubbands> layout_{};
  std::vector<float> samples_;
  int blocks_read_ = 0;
};

bool StartsWsq(const uint8_t* data, size_t size) {
  return size >= 4 && data[0] == 0xFF && data[1] == (kStartOfImage & 0xFF) && data[2] == 0xFF;
}

}  // namespace

double wsq::ScaledValue(uint32_t digits, uint8_t scale) {
  return static_cast<double>(digits) / std::pow(10.0, scale);
}

void wsq::ToScaled(double value, uint32_t max_digits, uint32_t& digits, uint8_t& scale) {
  scale = 0;
  digits = static_cast<uint32_t>(std::min(std::round(value), static_cast<double>(max_digits)));
  if (value <= 0) {
    digits = 0;
    return;
  }
  // The largest scale whose digits still fit, up to 20 places.
  for (uint8_t s = 1; s <= 20; ++s) {
    const double scaled = std::round(value * std::pow(10.0, s));
    if (scaled > max_digits) break;
    digits = static_cast<uint32_t>(scaled);
    scale = s;
  }
}

bool CArcImageFormatWSQ::Recognizes(const uint8_t* head, size_t size) const {
  return StartsWsq(head, size);
}

bool DecodeWsq(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
               ImageReadReport* report) {
  ImageReadReport local;
  ImageReadReport& out = report != nullptr ? *report : local;
  if (!StartsWsq(data, size)) {
    image.Clear();
    return false;
  }
  try {
    WsqDecoder decoder(data, size, limit, &out);
    decoder.Decode(image);
    return true;
  } catch (const Damage& damage) {
    out.problem = damage.what();
    out.resolution = 0;
  } catch (const OverLimit&) {
    out.resolution = 0;
  } catch (const std::bad_alloc&) {
    out.problem = "there is not enough memory for it";
    out.resolution = 0;
  }
  image.Clear();
  return false;
}

int32_t WsqStatedResolution(const uint8_t* data, size_t size) {
  if (!StartsWsq(data, size)) return 0;
  size_t pos = 2;
  while (pos + 4 <= size && data[pos] == 0xFF) {
    const uint16_t marker = static_cast<uint16_t>(0xFF00 | data[pos + 1]);
    if (marker == kStartOfBlock || marker == kEndOfImage) break;
    const size_t length = static_cast<size_t>(data[pos + 2] << 8 | data[pos + 3]);
    if (length < 2 || length > size - pos - 2) break;
    if (marker == kComment) {
      try {
        const int32_t ppi = CommentResolution(data + pos + 4, length - 2);
        if (ppi >= 0) return ppi;
      } catch (const Damage&) {
        return 0;  // the decoder says what is wrong
      }
    }
    pos += 2 + length;
  }
  return 0;
}

}  // namespace dactyra
