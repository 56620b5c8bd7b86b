// Image steps the vendor modules share: the coverage of a frame, rows put top first, and
// the 8-bit device-independent bitmaps some vendor libraries hand out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dactyra::scanners {

// 100 × (samples not 255) / (width × height), traced as "ImageAverage"; 0 for an empty frame.
int32_t Coverage(const uint8_t* pixels, int32_t width, int32_t height);

// Copies rows of width bytes so that the last row comes first.
void CopyRowsReversed(const uint8_t* source, int32_t width, int32_t height, uint8_t* target);
void ReverseRowsInPlace(uint8_t* pixels, int32_t width, int32_t height);

// An 8-bit bitmap: a 40-byte information header (32-bit width at byte 4, 32-bit height at
// byte 8, 16-bit bits per sample at byte 14), a palette of 256 four-byte entries, then the
// pixels from byte 1064, rows of width bytes, bottom row first.
constexpr size_t kBitmapHeaderSize = 40;
constexpr size_t kBitmapPixelsOffset = kBitmapHeaderSize + 1024;
// Largest side the modules accept from a vendor library.
constexpr int32_t kMaxVendorSide = 4096;

struct BitmapView {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* pixels = nullptr;  // bottom row first
};

// Reads the header of a bitmap of size bytes; false when it is not an 8-bit bitmap of a
// sensible size whose pixels all lie within size.
bool ReadBitmap(const uint8_t* bitmap, size_t size, BitmapView& view);

}  // namespace dactyra::scanners
