// The Identix library (libdfr2090u.so) as the module uses it. The module and the
// library's stand-in both include this header. Results are 16-bit, 0 = success.
#pragma once

#include <cstdint>

namespace dactyra::scanners::dfr2090u {

extern "C" {
using GetImageDimensionsFn = int16_t(uint16_t* width, uint16_t* height);
using GetResolutionFn = int16_t(uint16_t* dpi);
using SetModeFn = int16_t(int32_t mode);
// Writes one frame of width × height samples (the image dimensions), bottom row first.
using CaptureFrameFn = int16_t(int32_t reserved, uint8_t* buffer, int32_t timeout);
using InitFn = int16_t();
using DoneFn = int16_t();
}

constexpr int16_t kNoDevice = 1;
constexpr int16_t kInvalidArgument = 3;
constexpr int16_t kFrameSize = 4;

}  // namespace dactyra::scanners::dfr2090u
