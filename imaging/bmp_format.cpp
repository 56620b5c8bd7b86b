#include "imaging/bmp_format.h"

#include <cstring>

#include "base/exception.h"

namespace dactyra {

namespace {

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteSize = 256 * 4;
constexpr uint32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;

uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// One colour channel of a 16- or 32-bit pixel.
class CChannel {
 public:
  CChannel(uint32_t mask, bool widen) : mask_(mask), widen_(widen) {
    if (mask == 0) return;
    while (((mask >> shift_) & 1) == 0) ++shift_;
    for (uint32_t m = mask; m != 0; m &= m - 1) ++bits_;
  }
  uint32_t Value(uint32_t pixel) const {
    if (mask_ == 0) return 0;
    uint32_t value = (pixel & mask_) >> shift_;
    // A channel wider than 8 bits keeps its top 8 bits rather than its low, wrapped ones.
    if (bits_ > 8) return (value >> (bits_ - 8)) & 0xFF;
    if (widen_) value <<= 8 - bits_;
    return value & 0xFF;
  }

 private:
  uint32_t mask_;
  bool widen_;
  int shift_ = 0;
  int bits_ = 0;
};

struct BmpHeader {
  bool core = false;  // 12-byte header: 16-bit sizes, 3-byte palette entries
  uint32_t header_size = 0;
  int64_t width = 0;
  int64_t rows = 0;
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = 0;
  uint32_t colors_used = 0;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  bool has_masks = false;
  size_t palette_start = 0;
};

bool IsKnownHeaderSize(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool ParseHeader(const uint8_t* data, size_t size, BmpHeader& h) {
  h.header_size = U32(data + 14);
  if (!IsKnownHeaderSize(h.header_size) || kFileHeaderSize + h.header_size > size) return false;
  int64_t height = 0;
  if (h.header_size == 12) {
    h.core = true;
    h.width = U16(data + 18);
    height = static_cast<int16_t>(U16(data + 20));
    h.bits = U16(data + 24);
  } else {
    h.width = static_cast<int32_t>(U32(data + 18));
    height = static_cast<int32_t>(U32(data + 22));
    h.bits = U16(data + 28);
    h.compression = U32(data + 30);
    h.colors_used = U32(data + 46);
  }
  if (h.width <= 0 || height == 0 || height == INT32_MIN) return false;
  h.top_down = height < 0;
  h.rows = h.top_down ? -height : height;

  switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  switch (h.compression) {
    case kCompressionNone:
      break;
    case kCompressionRle8:
    case kCompressionRle4:
      // Run-length data is stored bottom-up only.
      if (h.bits != (h.compression == kCompressionRle8 ? 8u : 4u) || h.top_down) return false;
      break;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields:
      if (h.bits != 16 && h.bits != 32) return false;
      h.has_masks = true;
      break;
    default:
      return false;
  }

  h.palette_start = kFileHeaderSize + h.header_size;
  if (h.has_masks) {
    // Newer headers hold the masks; after a 40-byte header they follow it.
    const size_t at = kFileHeaderSize + kInfoHeaderSize;
    if (h.header_size == kInfoHeaderSize) {
      const size_t mask_bytes = h.compression == kCompressionAlphaBitFields ? 16 : 12;
      if (at + mask_bytes > size) return false;
      h.palette_start += mask_bytes;
    }
    for (int i = 0; i < 3; ++i) h.masks[i] = U32(data + at + 4 * i);
  }
  return true;
}

// Gray levels of the palette entries; indices past the palette read as black.
bool ReadPalette(const uint8_t* data, size_t size, const BmpHeader& h, uint8_t gray[256]) {
  std::memset(gray, 0, 256);
  if (h.bits > 8) return true;
  const uint32_t full = 1u << h.bits;
  const uint32_t count = (h.colors_used == 0 || h.colors_used > full) ? full : h.colors_used;
  const size_t entry = h.core ? 3 : 4;
  if (h.palette_start + count * entry > size) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + h.palette_start + i * entry;
    gray[i] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
  }
  return true;
}

// Expands run-length data into palette indices, row 0 being the bottom row. Pixels the data
// skips (deltas, early line or bitmap ends) keep index 0.
void ExpandRle(const uint8_t* p, const uint8_t* end, bool rle4, int64_t width, int64_t rows,
               std::vector<uint8_t>& indices) {
  int64_t x = 0;
  int64_t y = 0;
  auto put = [&](uint8_t index) {
    if (x < width && y < rows) indices[static_cast<size_t>(y * width + x)] = index;
    ++x;
  };
  while (end - p >= 2 && y < rows) {
    const uint8_t count = p[0];
    const uint8_t value = p[1];
    p += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k) {
        put(rle4 ? static_cast<uint8_t>((k & 1) ? value & 0x0F : value >> 4) : value);
      }
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      if (end - p < 2) return;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const ptrdiff_t bytes = rle4 ? (value + 1) / 2 : value;
      if (end - p < bytes) return;
      for (int k = 0; k < value; ++k) {
        put(rle4 ? static_cast<uint8_t>((k & 1) ? p[k / 2] & 0x0F : p[k / 2] >> 4) : p[k]);
      }
      p += bytes;
      if ((bytes & 1) && p < end) ++p;
    }
  }
}

void ConvertRow(const uint8_t* src, const BmpHeader& h, const uint8_t gray[256],
                const CChannel channels[3], uint8_t* out) {
  const int64_t width = h.width;
  switch (h.bits) {
    case 1:
      for (int64_t x = 0; x < width; ++x) out[x] = gray[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      for (int64_t x = 0; x < width; ++x) {
        out[x] = gray[(x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
      }
      break;
    case 8:
      for (int64_t x = 0; x < width; ++x) out[x] = gray[src[x]];
      break;
    case 16:
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t pixel = U16(src + 2 * x);
        out[x] = static_cast<uint8_t>(
            (channels[0].Value(pixel) + channels[1].Value(pixel) + channels[2].Value(pixel)) / 3);
      }
      break;
    case 24:
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t* p = src + 3 * x;
        out[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      }
      break;
    case 32:
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t pixel = U32(src + 4 * x);
        out[x] = static_cast<uint8_t>(
            (channels[0].Value(pixel) + channels[1].Value(pixel) + channels[2].Value(pixel)) / 3);
      }
      break;
  }
}

}  // namespace

BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size, CGrayImage& image,
                          const ImageSizeLimit& limit, ImageDimensions* refused) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return BmpDecodeResult::kNotBmp;
  BmpHeader h;
  if (size < kFileHeaderSize + 4 || !ParseHeader(data, size, h)) return BmpDecodeResult::kDamaged;
  if (!limit.Allows(static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.rows))) {
    if (refused != nullptr) {
      *refused = {static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.rows)};
    }
    return BmpDecodeResult::kDamaged;
  }
  if (h.width * h.rows > INT32_MAX) return BmpDecodeResult::kDamaged;
  uint8_t gray[256];
  if (!ReadPalette(data, size, h, gray)) return BmpDecodeResult::kDamaged;

  const uint32_t offset = U32(data + 10);
  if (offset >= size) return BmpDecodeResult::kDamaged;
  const uint8_t* pixels = data + offset;
  const size_t available = size - offset;

  CGrayImage result;
  try {
    result.SetSize(static_cast<int32_t>(h.width), static_cast<int32_t>(h.rows));
  } catch (const CException&) {
    return BmpDecodeResult::kDamaged;
  }

  if (h.compression == kCompressionRle8 || h.compression == kCompressionRle4) {
    std::vector<uint8_t> indices;
    try {
      indices.assign(static_cast<size_t>(h.width * h.rows), 0);
    } catch (const std::bad_alloc&) {
      return BmpDecodeResult::kDamaged;
    }
    ExpandRle(pixels, pixels + available, h.compression == kCompressionRle4, h.width, h.rows,
              indices);
    for (int64_t y = 0; y < h.rows; ++y) {
      const uint8_t* src = indices.data() + y * h.width;
      uint8_t* out = result.Row(static_cast<int32_t>(h.rows - 1 - y));
      for (int64_t x = 0; x < h.width; ++x) out[x] = gray[src[x]];
    }
  } else {
    const uint64_t row_bytes = (static_cast<uint64_t>(h.width) * h.bits + 7) / 8;
    const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    // The last row may lack its padding; every byte of every row must be there.
    if ((static_cast<uint64_t>(h.rows) - 1) * stride + row_bytes > available) {
      return BmpDecodeResult::kDamaged;
    }
    const uint32_t default_masks[2][3] = {{0x7C00, 0x03E0, 0x001F}, {0xFF0000, 0x00FF00, 0x0000FF}};
    const uint32_t* masks = h.has_masks ? h.masks : default_masks[h.bits == 32 ? 1 : 0];
    const bool widen = h.bits == 16;
    const CChannel channels[3] = {CChannel(masks[0], widen), CChannel(masks[1], widen),
                                  CChannel(masks[2], widen)};
    for (int64_t i = 0; i < h.rows; ++i) {
      // Bottom-up files store the bottom row first; top-down files the top row.
      const int64_t y = h.top_down ? i : h.rows - 1 - i;
      ConvertRow(pixels + i * stride, h, gray, channels, result.Row(static_cast<int32_t>(y)));
    }
  }
  image = std::move(result);
  return BmpDecodeResult::kOk;
}

std::vector<uint8_t> EncodeBmp(const CGrayImage& image) {
  const uint32_t width = static_cast<uint32_t>(image.Width());
  const uint32_t height = static_cast<uint32_t>(image.Height());
  const uint32_t stride = (width + 3) / 4 * 4;
  std::vector<uint8_t> out;
  out.reserve(kPixelDataOffset + static_cast<size_t>(stride) * height);
  out.push_back('B');
  out.push_back('M');
  Put32(out, kPixelDataOffset + stride * height);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, kPixelDataOffset);
  Put32(out, kInfoHeaderSize);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);  // planes
  Put16(out, 8);  // bits per pixel
  Put32(out, kCompressionNone);
  Put32(out, stride * height);
  Put32(out, 0);  // pixels per metre: the resolution travels beside the image
  Put32(out, 0);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // colours important
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t level = static_cast<uint8_t>(i);
    out.insert(out.end(), {level, level, level, 0});
  }
  for (int32_t y = image.Height() - 1; y >= 0; --y) {
    const uint8_t* row = image.Row(y);
    out.insert(out.end(), row, row + width);
    out.insert(out.end(), stride - width, 0);
  }
  return out;
}

bool CArcImageFormatBMP::Decode(const uint8_t* data, size_t size, CGrayImage& image,
                                const ImageSizeLimit& limit, ImageReadReport* report) {
  switch (DecodeBmp(data, size, image, limit, report != nullptr ? &report->refused : nullptr)) {
    case BmpDecodeResult::kOk:
      return true;
    case BmpDecodeResult::kNotBmp:
      return false;
    case BmpDecodeResult::kDamaged:
      image.Clear();
      return false;
  }
  return false;
}

bool CArcImageFormatBMP::Write(const CGrayImage& image, const std::string& file_name) {
  if (image.IsEmpty()) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeBmp(image);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return WriteFileBytes(file_name, bytes);
}

}  // namespace dactyra
