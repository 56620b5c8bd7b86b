// The Authentec library (libFLRpc.so) as the module uses it. The module and the library's
// stand-in both include this header. Results are signed 16-bit; negative = failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dactyra::scanners::flrpc {

constexpr size_t kVersionTextSize = 32;
constexpr const char* kNoSensor = "Unknown";  // first version text without a sensor

// The image state: its second 16-bit word carries finger presence.
constexpr size_t kImageStateSize = 8;
constexpr uint16_t kPresenceBits = 0x2000 | 0x4000;

// The resampled image record FingerLocResample200 fills; its contents are the library's.
constexpr size_t kResampledSize = 16;

// Bitmaps of FingerLocAllocOSBitmap: for the current image (kind 144) and the resampled
// one (kind 272). Each holds an 8-bit bitmap (40-byte header, 1024-byte palette, pixels
// from byte 1064, bottom row first) of at most kMaxBitmapSide × kMaxBitmapSide samples;
// the library frees them when it closes.
constexpr int32_t kCurrentBitmap = 144;
constexpr int32_t kResampledBitmap = 272;
constexpr int32_t kMaxBitmapSide = 512;
constexpr int32_t kConvertCurrent = 128;
constexpr int32_t kConvertResampled = 256;

extern "C" {
using InitFn = void*(int32_t reserved);
using CloseFn = int16_t(void* handle);
using GetVersionFn = int16_t(char* first, char* second, char* third);
using OpenStreamFn = int16_t(void* handle, int32_t reserved);
using CloseStreamFn = int16_t(void* handle);
using AllocOsBitmapFn = uint8_t*(int32_t kind);
using GetImageStateFn = int16_t(int32_t reserved, uint8_t* state);
using GetCurrentImageFn = void*(void* handle, int32_t, int32_t);
using Resample200Fn = int16_t(const void* image, int32_t kind, uint8_t* resampled);
// image is a current image (kind 128) or a resampled record (kind 256).
using ConvertRawImageToOsBmpFn = void(uint8_t* bitmap, const void* image, int32_t kind);
using ReleaseImageFn = int16_t(void* handle, void* image);
}

constexpr int16_t kInvalidArgument = -2;
constexpr int16_t kNotOpen = -3;

}  // namespace dactyra::scanners::flrpc
