// Writing WSQ files: the image is normalized by its mean and range, transformed, quantized
// with bin widths set from each subband's variance so that the whole lands near the bit rate
// asked for, and coded in three blocks with two Huffman tables.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/text.h"
#include "imaging/wsq_format.h"
#include "imaging/wsq_huffman.h"
#include "imaging/wsq_stream.h"

namespace dactyra {

namespace {

using namespace wsq;

// Subbands whose variance is below this are not coded: they hold next to nothing.
constexpr double kLeastCodedVariance = 1.01;
// The zero bin is this much wider than the others.
constexpr double kZeroBinRatio = 1.2;
// Reconstruction inside a bin: this far from the bin's inner edge, in bin widths.
constexpr double kBinCenter = 0.44;
// The loading of a subband's quantizer: bins wider than this many standard deviations would
// cost more than they carry, and the subband is dropped.
constexpr double kLoading = 2.5;
// Encoder and software numbers written in the frame header.
constexpr uint8_t kEncoderNumber = 2;
constexpr uint16_t kSoftwareNumber = 0;

// Weights of the bin widths of the high subbands of the first level, which matter less to
// the eye and to ridges than the others (1 for every subband before 52).
double SubbandWeight(int k) {
  static constexpr double kHighWeights[8] = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
  return k >= 52 && k < kCodedSubbands ? kHighWeights[k - 52] : 1.0;
}

// The variance of a subband over its centre (the borders of a print carry little), the
// window being 3/4 of its width and 7/16 of its height from 9/32 down. The subbands of a small
// image may leave the window nearly empty: then the whole subband counts, and a single
// coefficient's variance is its square (about the zero a transformed band centres on).
double SubbandVariance(const std::vector<float>& samples, int32_t width, const Region& r) {
  constexpr double kFewestInWindow = 4;
  int32_t x0 = r.width / 8;
  int32_t y0 = 9 * r.height / 32;
  int32_t w = 3 * r.width / 4;
  int32_t h = 7 * r.height / 16;
  if (static_cast<double>(w) * h < kFewestInWindow) {
    x0 = 0;
    y0 = 0;
    w = r.width;
    h = r.height;
  }
  const double n = static_cast<double>(w) * h;
  if (n == 0) return 0;
  if (n == 1) {
    const double a = samples[static_cast<size_t>(r.y) * width + r.x];
    return a * a;
  }
  double sum = 0;
  double squares = 0;
  for (int32_t y = y0; y < y0 + h; ++y) {
    const float* row = samples.data() + static_cast<size_t>(r.y + y) * width + r.x;
    for (int32_t x = x0; x < x0 + w; ++x) {
      sum += row[x];
      squares += static_cast<double>(row[x]) * row[x];
    }
  }
  return std::max(0.0, (squares - sum * sum / n) / (n - 1));
}

// Bin widths for the rate: relative widths (1 for the four lowest subbands, else falling with
// the log of the variance), scaled together by the factor that makes the rate the high-rate
// approximation predicts equal to the rate asked for. Subbands the approximation gives no
// bits are dropped and the factor found again.
std::array<double, kSubbands> BinWidths(const std::array<double, kSubbands>& variance,
                                        const std::array<Region, kSubbands>& layout, double pixels,
                                        double bitrate) {
  std::array<double, kSubbands> relative{};
  std::array<bool, kSubbands> coded{};
  for (int k = 0; k < kCodedSubbands; ++k) {
    const Region& r = layout[static_cast<size_t>(k)];
    coded[static_cast<size_t>(k)] =
        variance[static_cast<size_t>(k)] >= kLeastCodedVariance && r.width > 0 && r.height > 0;
    if (coded[static_cast<size_t>(k)]) {
      relative[static_cast<size_t>(k)] =
          k < 4 ? 1.0 : 10.0 / (SubbandWeight(k) * std::log(variance[static_cast<size_t>(k)]));
    }
  }
  std::array<double, kSubbands> widths{};
  while (true) {
    double share = 0;      // fraction of the coefficients coded
    double log_ratio = 0;  // log2 of the product of (sigma / relative width)^share
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (!coded[static_cast<size_t>(k)]) continue;
      const Region& r = layout[static_cast<size_t>(k)];
      const double fraction = static_cast<double>(r.width) * r.height / pixels;
      share += fraction;
      log_ratio += fraction * std::log2(std::sqrt(variance[static_cast<size_t>(k)]) /
                                        relative[static_cast<size_t>(k)]);
    }
    widths.fill(0);
    if (share == 0) return widths;
    const double factor = std::exp2(bitrate / share - 1 - log_ratio / share) / kLoading;
    bool dropped = false;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (!coded[static_cast<size_t>(k)]) continue;
      widths[static_cast<size_t>(k)] = relative[static_cast<size_t>(k)] / factor;
      if (widths[static_cast<size_t>(k)] > kLoading * std::sqrt(variance[static_cast<size_t>(k)])) {
        coded[static_cast<size_t>(k)] = false;
        dropped = true;
      }
    }
    if (!dropped) return widths;
  }
}

int32_t Quantize(float a, double bin, double zero) {
  const double half = zero / 2;
  double q = 0;
  if (a > half) {
    q = std::floor((a - half) / bin) + 1;
  } else if (a < -half) {
    q = std::ceil((a + half) / bin) - 1;
  }
  return static_cast<int32_t>(
      std::clamp(q, -static_cast<double>(kLargestValue), static_cast<double>(kLargestValue)));
}

struct Symbol {
  uint8_t symbol;
  uint8_t extra_bits;
  uint16_t extra;
};

void AppendRun(uint32_t run, std::vector<Symbol>& out) {
  while (run > 0) {
    const uint32_t part = std::min<uint32_t>(run, kLargestValue);
    if (part <= kLongestShortRun) {
      out.push_back({static_cast<uint8_t>(part), 0, 0});
    } else if (part <= 255) {
      out.push_back({kRun8, 8, static_cast<uint16_t>(part)});
    } else {
      out.push_back({kRun16, 16, static_cast<uint16_t>(part)});
    }
    run -= part;
  }
}

void AppendValue(int32_t value, std::vector<Symbol>& out) {
  const uint32_t magnitude = static_cast<uint32_t>(std::abs(value));
  if (value >= kLowestDirect && value <= kHighestDirect) {
    out.push_back({static_cast<uint8_t>(value + kValueOffset), 0, 0});
  } else if (magnitude <= 255) {
    out.push_back({static_cast<uint8_t>(value > 0 ? kPositive8 : kNegative8), 8,
                   static_cast<uint16_t>(magnitude)});
  } else {
    out.push_back({static_cast<uint8_t>(value > 0 ? kPositive16 : kNegative16), 16,
                   static_cast<uint16_t>(magnitude)});
  }
}

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Bytes(const std::string& text) { out_.insert(out_.end(), text.begin(), text.end()); }
  // Bits most significant first, a stuffed 0x00 after every 0xFF.
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>(byte_ << 1 | ((value >> i) & 1));
      if (++filled_ == 8) EmitByte();
    }
  }
  // Pads the last byte with one bits.
  void FlushBits() {
    while (filled_ != 0) Bits(1, 1);
  }

 private:
  void EmitByte() {
    out_.push_back(byte_);
    if (byte_ == 0xFF) out_.push_back(0x00);
    byte_ = 0;
    filled_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

void WriteScaled(ByteWriter& w, double value, uint32_t max_digits, bool wide) {
  uint32_t digits = 0;
  uint8_t scale = 0;
  ToScaled(value, max_digits, digits, scale);
  w.U8(scale);
  if (wide) {
    w.U32(digits);
  } else {
    w.U16(digits);
  }
}

// The value as the file will state it, 16-bit digits.
double Stored16(double value) {
  uint32_t digits = 0;
  uint8_t scale = 0;
  ToScaled(value, 0xFFFF, digits, scale);
  return ScaledValue(digits, scale);
}

void WriteHuffmanTable(ByteWriter& w, int id, const HuffmanTable& table) {
  w.U8(static_cast<uint32_t>(id));
  for (uint8_t count : table.counts) w.U8(count);
  for (uint8_t symbol : table.symbols) w.U8(symbol);
}

std::string NistComment(const CGrayImage& image, const WsqEncoding& encoding) {
  return FormatText(
      "%s 9\nPIX_WIDTH %d\nPIX_HEIGHT %d\nPIX_DEPTH 8\nPPI %d\nLOSSY 1\nCOLORSPACE GRAY\n"
      "COMPRESSION WSQ\nWSQ_BITRATE %f",
      kNistCommentTag, image.Width(), image.Height(), encoding.ppi > 0 ? encoding.ppi : -1,
      encoding.bitrate);
}

void WriteBlockData(ByteWriter& w, const std::vector<Symbol>& symbols, const HuffmanCodes& codes) {
  for (const Symbol& s : symbols) {
    w.Bits(codes.code[s.symbol], codes.length[s.symbol]);
    if (s.extra_bits > 0) w.Bits(s.extra, s.extra_bits);
  }
  w.FlushBits();
}

// The quantized and coded subbands at one set of bin widths.
struct Coding {
  std::array<double, kSubbands> bins{};
  std::array<double, kSubbands> zeros{};
  std::array<std::vector<Symbol>, kBlocks> symbols;
  std::array<HuffmanTable, 2> tables;
  double bits = 0;  // of the coded blocks and the Huffman tables' values, as written
};

// The transformed image, ready to be coded at any bin widths.
class Transformed {
 public:
  Transformed(std::vector<float> samples, int32_t width, int32_t height)
      : samples_(std::move(samples)), width_(width), layout_(SubbandLayout(width, height)) {
    for (int k = 0; k < kCodedSubbands; ++k) {
      const Region& r = layout_[static_cast<size_t>(k)];
      float largest = 0;
      for (int32_t y = 0; y < r.height; ++y) {
        const float* row = Row(r, y);
        for (int32_t x = 0; x < r.width; ++x) largest = std::max(largest, std::abs(row[x]));
      }
      largest_[static_cast<size_t>(k)] = largest;
    }
  }
  const std::array<Region, kSubbands>& Layout() const { return layout_; }
  double Variance(int k) const {
    return SubbandVariance(samples_, width_, layout_[static_cast<size_t>(k)]);
  }

  // Codes with the widths times scale; a bin is never so narrow that a value would not fit.
  Coding CodeAt(const std::array<double, kSubbands>& widths, double scale) const {
    Coding c;
    for (int k = 0; k < kSubbands; ++k) {
      double bin = widths[static_cast<size_t>(k)] * scale;
      if (bin > 0) bin = std::max(bin, 1.01 * largest_[static_cast<size_t>(k)] / kLargestValue);
      c.bins[static_cast<size_t>(k)] = Stored16(bin);
      c.zeros[static_cast<size_t>(k)] = Stored16(kZeroBinRatio * c.bins[static_cast<size_t>(k)]);
    }
    std::array<std::array<uint32_t, 256>, 2> frequencies{};
    for (int b = 0; b < kBlocks; ++b) {
      std::vector<Symbol>& out = c.symbols[static_cast<size_t>(b)];
      uint32_t run = 0;
      for (int k = kBlockStart[static_cast<size_t>(b)]; k < kBlockStart[static_cast<size_t>(b) + 1];
           ++k) {
        const Region& r = layout_[static_cast<size_t>(k)];
        const double bin = c.bins[static_cast<size_t>(k)];
        if (bin <= 0) continue;
        for (int32_t y = 0; y < r.height; ++y) {
          const float* row = Row(r, y);
          for (int32_t x = 0; x < r.width; ++x) {
            const int32_t q = Quantize(row[x], bin, c.zeros[static_cast<size_t>(k)]);
            if (q == 0) {
              ++run;
              continue;
            }
            AppendRun(run, out);
            run = 0;
            AppendValue(q, out);
          }
        }
      }
      AppendRun(run, out);
      for (const Symbol& s : out) ++frequencies[b == 0 ? 0 : 1][s.symbol];
    }
    c.tables = {BuildHuffmanTable(frequencies[0]), BuildHuffmanTable(frequencies[1])};
    // Written for the count of bytes: with the stuffed bytes and the padding.
    std::vector<uint8_t> scratch;
    for (int b = 0; b < kBlocks; ++b) {
      scratch.clear();
      ByteWriter w(scratch);
      WriteBlockData(w, c.symbols[static_cast<size_t>(b)], CodesOf(c.tables[b == 0 ? 0 : 1]));
      c.bits += 8.0 * static_cast<double>(scratch.size());
    }
    c.bits += 8.0 * static_cast<double>(c.tables[0].symbols.size() + c.tables[1].symbols.size());
    return c;
  }

 private:
  const float* Row(const Region& r, int32_t y) const {
    return samples_.data() + static_cast<size_t>(r.y + y) * width_ + r.x;
  }
  std::vector<float> samples_;
  int32_t width_;
  std::array<Region, kSubbands> layout_;
  std::array<float, kSubbands> largest_{};
};

// The coding whose size comes closest to the rate from below. The widths the rate formula
// gives are a prediction from the variances alone; the scale found by halving the interval
// of its logarithm corrects it by the coded size.
Coding CodeForRate(const Transformed& transformed, const std::array<double, kSubbands>& widths,
                   double target_bits) {
  constexpr int kSteps = 14;
  double low = std::log(1.0 / 16);  // finer: more bits
  double high = std::log(16.0);
  Coding best = transformed.CodeAt(widths, std::exp(high));
  for (int step = 0; step < kSteps; ++step) {
    const double middle = (low + high) / 2;
    Coding c = transformed.CodeAt(widths, std::exp(middle));
    if (c.bits <= target_bits) {
      best = std::move(c);
      high = middle;
    } else {
      low = middle;
    }
  }
  return best;
}

bool Encode(const CGrayImage& image, const WsqEncoding& encoding, std::vector<uint8_t>& out) {
  const int32_t width = image.Width();
  const int32_t height = image.Height();
  const size_t count = static_cast<size_t>(width) * height;
  const uint8_t* pixels = image.Pixels();

  // Normalization: mean and range, as the frame header will state them.
  double sum = 0;
  uint8_t low = 255;
  uint8_t high = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += pixels[i];
    low = std::min(low, pixels[i]);
    high = std::max(high, pixels[i]);
  }
  const double mean = Stored16(sum / static_cast<double>(count));
  double rescale = Stored16(std::max(high - mean, mean - low) / 128.0);
  if (rescale == 0) rescale = 1;  // a flat image: any scale gives the mean back
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>((pixels[i] - mean) / rescale);
  }

  const FilterBank filters = StandardFilters();
  ForwardTransform(samples.data(), width, height, filters);
  const Transformed transformed(std::move(samples), width, height);
  std::array<double, kSubbands> variance{};
  for (int k = 0; k < kCodedSubbands; ++k)
    variance[static_cast<size_t>(k)] = transformed.Variance(k);
  const std::array<double, kSubbands> widths =
      BinWidths(variance, transformed.Layout(), static_cast<double>(count), encoding.bitrate);
  const std::string comment = NistComment(image, encoding);
  // The markers and fixed-size segments: SOI, COM, SOF, DTT, DQT, DHT without its values,
  // three SOBs, EOI.
  const double overhead_bits = 8.0 * (2 + 4 + comment.size() + 2 + kFrameHeaderLength + 2 + 4 +
                                      6 * (filters.low.size() + filters.high.size()) + 2 +
                                      kQuantizationTableLength + 4 + 2 * 17 + kBlocks * 5 + 2);
  // The headers of a small image would take most of its budget: they count for at most half.
  const double budget = encoding.bitrate * static_cast<double>(count);
  const double target_bits = std::max(budget - overhead_bits, budget / 2);
  const Coding coding = CodeForRate(transformed, widths, target_bits);
  const std::array<double, kSubbands>& bins = coding.bins;
  const std::array<double, kSubbands>& zeros = coding.zeros;
  const std::array<std::vector<Symbol>, kBlocks>& symbols = coding.symbols;
  const std::array<HuffmanTable, 2>& tables = coding.tables;

  ByteWriter w(out);
  w.U16(kStartOfImage);
  w.U16(kComment);
  w.U16(static_cast<uint32_t>(2 + comment.size()));
  w.Bytes(comment);

  w.U16(kStartOfFrame);
  w.U16(kFrameHeaderLength);
  w.U8(0);    // black
  w.U8(255);  // white
  w.U16(static_cast<uint32_t>(height));
  w.U16(static_cast<uint32_t>(width));
  WriteScaled(w, mean, 0xFFFF, false);
  WriteScaled(w, rescale, 0xFFFF, false);
  w.U8(kEncoderNumber);
  w.U16(kSoftwareNumber);

  w.U16(kTransformTable);
  w.U16(static_cast<uint32_t>(4 + 6 * (filters.low.size() + filters.high.size())));
  w.U8(static_cast<uint32_t>(2 * filters.low.size() - 1));
  w.U8(static_cast<uint32_t>(2 * filters.high.size() - 1));
  for (const std::vector<double>* filter : {&filters.low, &filters.high}) {
    for (double tap : *filter) {
      w.U8(tap < 0 ? 1 : 0);
      WriteScaled(w, std::abs(tap), 0xFFFFFFFF, true);
    }
  }

  w.U16(kQuantizationTable);
  w.U16(kQuantizationTableLength);
  WriteScaled(w, kBinCenter, 0xFFFF, false);
  for (int k = 0; k < kSubbands; ++k) {
    WriteScaled(w, bins[static_cast<size_t>(k)], 0xFFFF, false);
    WriteScaled(w, zeros[static_cast<size_t>(k)], 0xFFFF, false);
  }

  w.U16(kHuffmanTable);
  w.U16(static_cast<uint32_t>(2 + 2 * 17 + tables[0].symbols.size() + tables[1].symbols.size()));
  WriteHuffmanTable(w, 0, tables[0]);
  WriteHuffmanTable(w, 1, tables[1]);

  for (int b = 0; b < kBlocks; ++b) {
    const int table = b == 0 ? 0 : 1;
    const HuffmanCodes codes = CodesOf(tables[static_cast<size_t>(table)]);
    w.U16(kStartOfBlock);
    w.U16(3);
    w.U8(static_cast<uint32_t>(table));
    WriteBlockData(w, symbols[static_cast<size_t>(b)], codes);
  }
  w.U16(kEndOfImage);
  return true;
}

}  // namespace

bool EncodeWsq(const CGrayImage& image, const WsqEncoding& encoding, std::vector<uint8_t>& out,
               std::string* why) {
  out.clear();
  std::string problem;
  if (image.IsEmpty()) {
    problem = "the image is empty";
  } else if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    problem = FormatText("the image is %d x %d pixels, WSQ holds at most 65535 x 65535",
                         image.Width(), image.Height());
  } else if (!(encoding.bitrate >= kLowestWsqBitrate && encoding.bitrate <= kHighestWsqBitrate)) {
    problem = FormatText("a bit rate of %g is outside %g..%g bits per pixel", encoding.bitrate,
                         kLowestWsqBitrate, kHighestWsqBitrate);
  } else if (encoding.ppi > 99999) {
    problem = FormatText("a resolution of %d ppi is more than WSQ states", encoding.ppi);
  }
  if (problem.empty()) {
    try {
      if (Encode(image, encoding, out)) return true;
    } catch (const std::bad_alloc&) {
      problem = "there is not enough memory to encode it";
    }
  }
  out.clear();
  if (why != nullptr) *why = problem;
  return false;
}

bool SaveWsqFile(const CGrayImage& image, const std::string& file_name, const WsqEncoding& encoding,
                 std::string* why) {
  std::vector<uint8_t> bytes;
  if (!EncodeWsq(image, encoding, bytes, why)) return false;
  if (WriteFileBytes(file_name, bytes)) return true;
  if (why != nullptr) *why = "the file can not be written";
  return false;
}

bool CArcImageFormatWSQ::Write(const CGrayImage& image, const std::string& file_name) {
  return SaveWsqFile(image, file_name, WsqEncoding());
}

}  // namespace dactyra
