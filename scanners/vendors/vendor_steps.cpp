#include "scanners/vendors/vendor_steps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "scanners/core/trace.h"

namespace dactyra::scanners {
namespace {

int32_t ReadInt32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t Coverage(const uint8_t* pixels, int32_t width, int32_t height) {
  const int64_t samples = static_cast<int64_t>(width) * height;
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  const int64_t covered =
      samples - std::count(pixels, pixels + static_cast<size_t>(samples), uint8_t{255});
  const int32_t value = static_cast<int32_t>(100 * covered / samples);
  Trace("ImageAverage: %d \n", value);
  return value;
}

void CopyRowsReversed(const uint8_t* source, int32_t width, int32_t height, uint8_t* target) {
  const size_t row = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(target + row * static_cast<size_t>(y),
                source + row * static_cast<size_t>(height - 1 - y), row);
  }
}

void ReverseRowsInPlace(uint8_t* pixels, int32_t width, int32_t height) {
  const size_t row = static_cast<size_t>(width);
  for (int32_t y = 0; y < height / 2; ++y) {
    std::swap_ranges(pixels + row * static_cast<size_t>(y),
                     pixels + row * static_cast<size_t>(y + 1),
                     pixels + row * static_cast<size_t>(height - 1 - y));
  }
}

bool ReadBitmap(const uint8_t* bitmap, size_t size, BitmapView& view) {
  if (bitmap == nullptr || size < kBitmapPixelsOffset) return false;
  const int32_t width = ReadInt32(bitmap + 4), height = ReadInt32(bitmap + 8);
  const int32_t bits = bitmap[14] | (bitmap[15] << 8);
  if (bits != 8 || width <= 0 || height <= 0 || width > kMaxVendorSide || height > kMaxVendorSide) {
    return false;
  }
  if (size - kBitmapPixelsOffset < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  view.width = width;
  view.height = height;
  view.pixels = bitmap + kBitmapPixelsOffset;
  return true;
}

}  // namespace dactyra::scanners
