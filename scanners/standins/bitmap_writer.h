// The 8-bit bitmaps stand-in libraries hand out: a 40-byte information header, a grey
// palette of 256 four-byte entries, then the pixels from byte 1064, rows of width bytes,
// bottom row first.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "scanners/standins/fake_sensor.h"

namespace dactyra::standins {

constexpr size_t kBitmapPixels = 40 + 1024;

inline void PutInt32(uint8_t* at, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A bitmap of the frame (top row first), or of a white sensor of width × height when the
// frame is empty.
inline std::vector<uint8_t> MakeBitmap(const Frame& frame, int32_t width, int32_t height) {
  if (!frame.Empty()) {
    width = frame.width;
    height = frame.height;
  }
  const size_t row = static_cast<size_t>(width);
  std::vector<uint8_t> bitmap(kBitmapPixels + row * static_cast<size_t>(height), 255);
  std::memset(bitmap.data(), 0, kBitmapPixels);
  PutInt32(bitmap.data(), 40);
  PutInt32(bitmap.data() + 4, width);
  PutInt32(bitmap.data() + 8, height);
  bitmap[12] = 1;
  bitmap[14] = 8;
  PutInt32(bitmap.data() + 20, width * height);
  PutInt32(bitmap.data() + 32, 256);
  for (int i = 0; i < 256; ++i) {
    uint8_t* entry = bitmap.data() + 40 + 4 * i;
    entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
  }
  if (!frame.Empty()) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(bitmap.data() + kBitmapPixels + row * static_cast<size_t>(height - 1 - y),
                  frame.pixels.data() + row * static_cast<size_t>(y), row);
    }
  }
  return bitmap;
}

// Frame rows written bottom row first into target (width × height bytes).
inline void PutRowsBottomUp(const Frame& frame, uint8_t* target) {
  const size_t row = static_cast<size_t>(frame.width);
  for (int32_t y = 0; y < frame.height; ++y) {
    std::memcpy(target + row * static_cast<size_t>(frame.height - 1 - y),
                frame.pixels.data() + row * static_cast<size_t>(y), row);
  }
}

}  // namespace dactyra::standins
