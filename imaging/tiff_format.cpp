#include "imaging/tiff_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/exception.h"
#include "imaging/tiff_codecs.h"

namespace dactyra {

namespace {

enum Tag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPredictor = 317,
  kColorMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
};

enum FieldType : uint16_t {
  kByte = 1,
  kShort = 3,
  kLong = 4,
  kSByte = 6,
  kSShort = 8,
  kSLong = 9,
};

enum class PixelKind { kBilevel, kGray4, kGray8, kGray16, kPalette4, kPalette8, kRgb8, kRgb16 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  size_t value_at;  // file offset of the 4-byte value field
};

// The first image directory of a TIFF file in memory, read in the file's byte order.
class CTiffDirectory {
 public:
  CTiffDirectory(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Parse() {
    if (size_ < 8 || data_[0] != data_[1]) return false;
    little_ = data_[0] == 'I';
    const uint32_t ifd = U32(4);
    if (static_cast<uint64_t>(ifd) + 2 > size_) return false;
    const uint32_t count = U16(ifd);
    if (count == 0 || static_cast<uint64_t>(ifd) + 2 + uint64_t{count} * 12 > size_) return false;
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = ifd + 2 + size_t{i} * 12;
      entries_.push_back({static_cast<uint16_t>(U16(at)), static_cast<uint16_t>(U16(at + 2)),
                          U32(at + 4), at + 8});
    }
    return true;
  }

  bool little() const { return little_; }

  // The single value of a tag, or the tag's default.
  uint32_t Value(uint16_t tag) const {
    const Entry* entry = Find(tag);
    if (entry != nullptr && entry->count == 1) {
      switch (entry->type) {
        case kByte:
        case kSByte:
          return data_[entry->value_at];
        case kShort:
        case kSShort:
          return U16(entry->value_at);
        case kLong:
        case kSLong:
          return U32(entry->value_at);
        default:
          break;
      }
    }
    switch (tag) {
      case 258:
      case 259:
      case 263:
      case 266:
      case 274:
      case 277:
      case 284:
        return 1;
      case 296:
        return 2;
      default:
        return 0;
    }
  }

  // All values of a tag; false when absent, empty, of another type or past the file's end.
  bool Array(uint16_t tag, std::vector<uint32_t>& values) const {
    values.clear();
    const Entry* entry = Find(tag);
    if (entry == nullptr || entry->count == 0) return false;
    size_t item = 0;
    switch (entry->type) {
      case kByte:
      case kSByte:
        item = 1;
        break;
      case kShort:
      case kSShort:
        item = 2;
        break;
      case kLong:
      case kSLong:
        item = 4;
        break;
      default:
        return false;
    }
    const uint64_t bytes = uint64_t{entry->count} * item;
    const uint64_t at = bytes <= 4 ? entry->value_at : U32(entry->value_at);
    if (at + bytes > size_) return false;
    values.resize(entry->count);
    for (uint32_t i = 0; i < entry->count; ++i) {
      const size_t p = static_cast<size_t>(at + uint64_t{i} * item);
      values[i] = item == 1 ? data_[p] : item == 2 ? U16(p) : U32(p);
    }
    return true;
  }

  uint32_t U16(size_t at) const {
    const uint8_t* p = data_ + at;
    return little_ ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                   : static_cast<uint32_t>((p[0] << 8) | p[1]);
  }
  uint32_t U32(size_t at) const {
    const uint8_t* p = data_ + at;
    return little_ ? (uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                      (uint32_t{p[3]} << 24))
                   : ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                      uint32_t{p[3]});
  }

 private:
  const Entry* Find(uint16_t tag) const {
    for (const Entry& entry : entries_) {
      if (entry.tag == tag) return &entry;
    }
    return nullptr;
  }

  const uint8_t* data_;
  size_t size_;
  bool little_ = true;
  std::vector<Entry> entries_;
};

// Turns decoded rows of one strip or tile into gray samples.
class CRowConverter {
 public:
  CRowConverter(PixelKind kind, bool little, bool predictor, const uint8_t* map_gray)
      : kind_(kind), little_(little), predictor_(predictor), map_gray_(map_gray) {}

  static uint64_t RowSize(PixelKind kind, uint64_t width) {
    switch (kind) {
      case PixelKind::kBilevel:
        return (width + 7) / 8;
      case PixelKind::kGray4:
      case PixelKind::kPalette4:
        return (width + 1) / 2;
      case PixelKind::kGray8:
      case PixelKind::kPalette8:
        return width;
      case PixelKind::kGray16:
        return 2 * width;
      case PixelKind::kRgb8:
        return 3 * width;
      case PixelKind::kRgb16:
        return 6 * width;
    }
    return 0;
  }

  // Converts `width` pixels of src (modified in place by the predictor) into out.
  void Convert(uint8_t* src, size_t width, uint8_t* out) const {
    switch (kind_) {
      case PixelKind::kBilevel:
        for (size_t x = 0; x < width; ++x) out[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
        break;
      case PixelKind::kGray4:
      case PixelKind::kPalette4:
        for (size_t x = 0; x < width; ++x) {
          const uint8_t nibble = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
          // The 4-bit scale stops at 15 x 15 = 225.
          out[x] = map_gray_ != nullptr ? map_gray_[nibble] : static_cast<uint8_t>(nibble * 15);
        }
        break;
      case PixelKind::kGray8:
      case PixelKind::kPalette8:
        if (predictor_) {
          for (size_t x = 1; x < width; ++x) src[x] = static_cast<uint8_t>(src[x] + src[x - 1]);
        }
        if (map_gray_ == nullptr) {
          std::memcpy(out, src, width);
        } else {
          for (size_t x = 0; x < width; ++x) out[x] = map_gray_[src[x]];
        }
        break;
      case PixelKind::kGray16: {
        uint32_t left = 0;
        for (size_t x = 0; x < width; ++x) {
          uint32_t value = Word(src + 2 * x);
          if (predictor_ && x > 0) value = (value + left) & 0xFFFF;
          left = value;
          out[x] = static_cast<uint8_t>(value >> 8);
        }
        break;
      }
      case PixelKind::kRgb8:
        if (predictor_) {
          for (size_t i = 3; i < 3 * width; ++i) src[i] = static_cast<uint8_t>(src[i] + src[i - 3]);
        }
        for (size_t x = 0; x < width; ++x) {
          const uint8_t* p = src + 3 * x;
          out[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
        break;
      case PixelKind::kRgb16: {
        uint32_t left[3] = {0, 0, 0};
        for (size_t x = 0; x < width; ++x) {
          uint32_t sum = 0;
          for (int c = 0; c < 3; ++c) {
            uint32_t value = Word(src + 6 * x + 2 * c);
            if (predictor_ && x > 0) value = (value + left[c]) & 0xFFFF;
            left[c] = value;
            sum += value;
          }
          out[x] = static_cast<uint8_t>(sum / 768);
        }
        break;
      }
    }
  }

 private:
  uint32_t Word(const uint8_t* p) const {
    return little_ ? static_cast<uint32_t>(p[0] | (p[1] << 8))
                   : static_cast<uint32_t>((p[0] << 8) | p[1]);
  }

  PixelKind kind_;
  bool little_;
  bool predictor_;
  const uint8_t* map_gray_;
};

uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

bool ChooseKind(const CTiffDirectory& dir, bool has_map, PixelKind& kind) {
  const uint32_t bits = dir.Value(kBitsPerSample);
  const uint32_t samples = dir.Value(kSamplesPerPixel);
  const uint32_t photometric = dir.Value(kPhotometric);
  const bool gray = samples == 1 && (photometric == 0 || photometric == 1);
  if (gray && bits == 1) {
    kind = PixelKind::kBilevel;
  } else if (gray && bits == 4) {
    kind = PixelKind::kGray4;
  } else if (gray && bits == 8) {
    kind = PixelKind::kGray8;
  } else if (gray && bits == 16) {
    kind = PixelKind::kGray16;
  } else if ((bits == 4 || bits == 8) && has_map && photometric == 3) {
    kind = bits == 4 ? PixelKind::kPalette4 : PixelKind::kPalette8;
  } else {
    std::vector<uint32_t> bits_array;
    if (!dir.Array(kBitsPerSample, bits_array) || samples != 3 || photometric != 2) return false;
    if (bits_array == std::vector<uint32_t>{8, 8, 8}) {
      kind = PixelKind::kRgb8;
    } else if (bits_array == std::vector<uint32_t>{16, 16, 16}) {
      kind = PixelKind::kRgb16;
    } else {
      return false;
    }
  }
  return true;
}

// One strip or tile: where its data lies and where its pixels go.
struct Block {
  uint32_t offset;
  uint32_t byte_count;
  uint64_t x0, y0;  // image position of its top left pixel
  uint64_t rows;    // decoded rows
};

class CTiffDecoder {
 public:
  CTiffDecoder(const uint8_t* data, size_t size, const ImageSizeLimit& limit,
               ImageDimensions* refused)
      : data_(data), size_(size), limit_(limit), refused_(refused), dir_(data, size) {}

  bool Decode(CGrayImage& image) {
    if (!dir_.Parse()) return false;
    const uint64_t width = dir_.Value(kImageWidth);
    const uint64_t height = dir_.Value(kImageLength);
    if (!limit_.Allows(width, height)) {
      if (refused_ != nullptr) *refused_ = {width, height};
      return false;
    }
    if (width == 0 || height == 0 || width * height > INT32_MAX) return false;
    width_ = width;
    height_ = height;

    std::vector<uint32_t> color_map;
    const bool has_map = dir_.Array(kColorMap, color_map);
    if (!ChooseKind(dir_, has_map, kind_)) return false;
    const uint8_t* map_gray = nullptr;
    uint8_t map_table[256];
    if (has_map && kind_ != PixelKind::kBilevel && kind_ != PixelKind::kGray16 &&
        kind_ != PixelKind::kRgb8 && kind_ != PixelKind::kRgb16) {
      const bool four = kind_ == PixelKind::kGray4 || kind_ == PixelKind::kPalette4;
      const size_t entries = four ? 16 : 256;
      if (color_map.size() != 3 * entries) return false;
      for (size_t i = 0; i < entries; ++i) {
        map_table[i] = static_cast<uint8_t>(
            (uint64_t{color_map[i]} + color_map[entries + i] + color_map[2 * entries + i]) / 768);
      }
      map_gray = map_table;
    }
    compression_ = dir_.Value(kCompression);
    if (compression_ != 1 && compression_ != 5 && compression_ != 32773) return false;
    reverse_bits_ = dir_.Value(kFillOrder) == 2;
    const CRowConverter converter(kind_, dir_.little(), dir_.Value(kPredictor) == 2, map_gray);

    std::vector<Block> blocks;
    uint64_t block_width = 0;
    if (!Layout(blocks, block_width)) return false;

    CGrayImage result;
    try {
      result.SetSize(static_cast<int32_t>(width_), static_cast<int32_t>(height_));
      const uint64_t row_size = CRowConverter::RowSize(kind_, block_width);
      std::vector<uint8_t> input;
      std::vector<uint8_t> decoded;
      std::vector<uint8_t> gray(static_cast<size_t>(block_width));
      for (const Block& block : blocks) {
        if (uint64_t{block.offset} + block.byte_count > size_) return false;
        const uint8_t* in = data_ + block.offset;
        if (reverse_bits_) {
          input.assign(in, in + block.byte_count);
          for (uint8_t& b : input) b = ReverseBits(b);
          in = input.data();
        }
        decoded.resize(static_cast<size_t>(row_size * block.rows));
        Decompress(in, block.byte_count, decoded.data(), decoded.size(), row_size);
        const uint64_t rows = std::min(block.rows, height_ - block.y0);
        const uint64_t columns = std::min(block_width, width_ - block.x0);
        for (uint64_t y = 0; y < rows; ++y) {
          converter.Convert(decoded.data() + y * row_size, static_cast<size_t>(block_width),
                            gray.data());
          std::memcpy(result.Row(static_cast<int32_t>(block.y0 + y)) + block.x0, gray.data(),
                      static_cast<size_t>(columns));
        }
      }
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const CException&) {
      return false;
    }
    if (dir_.Value(kPhotometric) == 0) {
      uint8_t* p = result.Pixels();
      for (int32_t i = 0; i < result.Size(); ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    }
    image = std::move(result);
    return true;
  }

 private:
  // The strips or tiles that fall on the image, each clipped to it. False when they do not
  // cover the image or their arrays disagree.
  bool Layout(std::vector<Block>& blocks, uint64_t& block_width) {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    if (dir_.Array(kStripOffsets, offsets) && dir_.Array(kStripByteCounts, counts)) {
      if (offsets.size() < counts.size()) return false;
      const uint64_t row_size = CRowConverter::RowSize(kind_, width_);
      uint64_t rows_per_strip = dir_.Value(kRowsPerStrip);
      if (rows_per_strip == 0) {
        // Without the tag a single strip holds the whole image; several strips are taken as
        // uncompressed ones, sized by the first.
        rows_per_strip = counts.size() == 1 ? height_ : counts[0] / row_size;
      }
      if (rows_per_strip > height_) rows_per_strip = height_;
      if (rows_per_strip == 0 || counts.size() * rows_per_strip < height_) return false;
      block_width = width_;
      for (size_t k = 0; k < counts.size(); ++k) {
        const uint64_t y0 = k * rows_per_strip;
        if (y0 >= height_) break;
        blocks.push_back({offsets[k], counts[k], 0, y0, std::min(rows_per_strip, height_ - y0)});
      }
      return true;
    }
    if (dir_.Array(kTileOffsets, offsets) && dir_.Array(kTileByteCounts, counts)) {
      if (offsets.size() < counts.size()) return false;
      const uint64_t tile_width = dir_.Value(kTileWidth);
      const uint64_t tile_length = dir_.Value(kTileLength);
      if (tile_width == 0 || tile_length == 0 ||
          tile_width * tile_length > static_cast<uint64_t>(limit_.max_pixels)) {
        return false;
      }
      const uint64_t across = (width_ + tile_width - 1) / tile_width;
      const uint64_t down = (height_ + tile_length - 1) / tile_length;
      if (counts.size() < across * down) return false;
      block_width = tile_width;
      for (uint64_t k = 0; k < across * down; ++k) {
        blocks.push_back({offsets[k], counts[k], (k % across) * tile_width,
                          (k / across) * tile_length, tile_length});
      }
      return true;
    }
    return false;
  }

  void Decompress(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size,
                  uint64_t row_size) const {
    switch (compression_) {
      case 5:
        DecodeLzw(in, in_size, out, out_size);
        break;
      case 32773:
        DecodePackBits(in, in_size, out, out_size, static_cast<size_t>(row_size));
        break;
      default: {
        const size_t copied = std::min(in_size, out_size);
        std::memcpy(out, in, copied);
        std::memset(out + copied, 0, out_size - copied);
        break;
      }
    }
  }

  const uint8_t* data_;
  size_t size_;
  ImageSizeLimit limit_;
  ImageDimensions* refused_;
  CTiffDirectory dir_;
  uint64_t width_ = 0;
  uint64_t height_ = 0;
  PixelKind kind_ = PixelKind::kGray8;
  uint32_t compression_ = 1;
  bool reverse_bits_ = false;
};

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
                ImageDimensions* refused) {
  CTiffDecoder decoder(data, size, limit, refused);
  if (decoder.Decode(image)) return true;
  image.Clear();
  return false;
}

bool CArcImageFormatTIFF::Recognizes(const uint8_t* head, size_t size) const {
  return size >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0);
}

}  // namespace dactyra
