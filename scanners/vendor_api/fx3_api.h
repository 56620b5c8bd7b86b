// The Biometrika libraries as the module uses them: libfx3scan.so (the scan engine) and
// libfx3.so (the interface, whose functions the module binds). The module and the
// libraries' stand-ins both include this header.
#pragma once

#include <cstdint>

namespace dactyra::scanners::fx3 {

// The largest full image FX3_SaveFingerprintFullImageToMemory writes; the library refuses
// fingerprints that would give a larger one, and the module's capture buffer holds it.
constexpr int32_t kMaxFullImageWidth = 512;
constexpr int32_t kMaxFullImageHeight = 800;

// Frame callback: the presence value (70 and above: a finger), a value of the library's
// own, the frame (rows bottom first). Returns 1 to stop the acquisition, 0 to go on.
using FrameCallback = int32_t (*)(int32_t presence, int32_t reserved, const uint8_t* pixels,
                                  int32_t width, int32_t height);

extern "C" {
using InitFn = int32_t();
using EndFn = int32_t();
using GetConfigFn = int32_t(uint8_t* first, uint8_t* second, uint8_t* third, uint8_t* fourth);
using SetConfigFn = int32_t(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth);
// Runs until the callback asks to stop; *mode is 0 for a plain acquisition.
using AcquireOffLineFn = int32_t(int32_t* mode, FrameCallback callback);
using LoadFromMemoryFn = int32_t(const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t* result);
// Writes the full image of the loaded fingerprint (at most kMaxFullImageWidth ×
// kMaxFullImageHeight samples, rows top first) and reports its size.
using SaveFullImageToMemoryFn = int32_t(uint8_t* buffer, int32_t* width, int32_t* height);
using OtherFn = int32_t();
}

constexpr int32_t kNoDevice = -2;
constexpr int32_t kInvalidArgument = -3;
constexpr int32_t kTooLarge = -6;
constexpr int32_t kNothingLoaded = -7;

#define FX3_FUNCTIONS(X)                   \
  X(FX3_Init)                              \
  X(FX3_End)                               \
  X(FX3_Version)                           \
  X(FX3_MuteAcquireFingerprintOnLine)      \
  X(FX3_CallBackAcquireFingerprintOffLine) \
  X(FX3_CallBackAcquireFingerprintOnLine)  \
  X(FX3_FX_GetConfig)                      \
  X(FX3_FX_SetConfig)                      \
  X(FX3_FX_EnterAutoDetection)             \
  X(FX3_FX_Presence)                       \
  X(FX3_FX_ExitAutoDetection)              \
  X(FX3_LoadFingerprintFromFile)           \
  X(FX3_LoadFingerprintFromMemory)         \
  X(FX3_SaveFingerprintToFile)             \
  X(FX3_SaveFingerprintFullImageToFile)    \
  X(FX3_SaveFingerprintToMemory)           \
  X(FX3_SaveFingerprintFullImageToMemory)

}  // namespace dactyra::scanners::fx3
