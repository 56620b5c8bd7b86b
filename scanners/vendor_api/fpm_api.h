// The Ethentica sensor kit's interface as the module uses it: libFPMAPI.so (with its
// companions libFPMDdil.so and libFPMCommon.so) exports these functions under these plain
// names. The module's binding and the kit's stand-in both include this header.
#pragma once

#include <cstdint>

namespace dactyra::scanners::fpm {

// The initialisation block FPM_InitializeAPI fills. The module reads three places only.
constexpr int32_t kInitBlockSize = 592;
constexpr int32_t kDeviceCountOffset = 0;  // int32: number of sensors, 0 = none
constexpr int32_t kDeviceNameOffset = 12;  // NUL-terminated name of the first sensor
constexpr int32_t kDeviceNameSize = 64;
constexpr int32_t kImageRecordOffset = 284;  // the first sensor's image information record

// Image information: raw image width and height, then two words of the kit's own.
struct ImageInfo {
  int32_t width;
  int32_t height;
  int32_t reserved[2];
};
static_assert(sizeof(ImageInfo) == 16, "the kit's image record is 16 bytes");

// Statuses reported to the event callback.
constexpr int32_t kStatusTakeImage = 1;
constexpr int32_t kStatusFingerTouching = 2;
constexpr int32_t kStatusFingerRemoved = 4;
constexpr int32_t kAllStatuses = 7;

// Returned when the kit does not offer an operation.
constexpr int32_t kNotSupported = -2;

using EventCallback = int32_t (*)(int32_t status, int32_t reserved, void* context);

extern "C" {
using InitializeApiFn = int32_t(uint8_t* block);
using ReleaseApiFn = int32_t();
using OpenDeviceFn = int32_t(const char* name, int32_t* handle);
using CloseDeviceFn = int32_t(int32_t handle);
using GetDeviceInfoFn = int32_t(int32_t handle, void* info, int32_t size);
using ResetAgcFn = int32_t(int32_t handle);
using GetImageInfoFn = int32_t(int32_t handle, ImageInfo* info);
using AllocImageMemoryFn = int32_t(const void* image_record, uint8_t** buffer);
using FreeImageMemoryFn = int32_t(uint8_t* buffer);
using CaptureImageFn = int32_t(int32_t handle, uint8_t* raw, uint8_t* processed,
                               int32_t* finger_detected, int32_t timeout_ms);
using RenderImageFn = int32_t(int32_t handle, const uint8_t* raw, uint8_t* rendered);
using SaveImageAsDibFn = int32_t(int32_t handle, const uint8_t* raw, const char* file);
using GetMinutiaRecordSizeFn = int32_t(int32_t* size);
using AllocMinutiaRecordFn = int32_t(void** record);
using FreeMinutiaRecordFn = int32_t(void* record);
using ExtractMinutiaeFn = int32_t(int32_t handle, const uint8_t* raw, void* record);
using MatchMinutiaeFn = int32_t(const void* first, const void* second, int32_t* score);
using SetCallbackFuncFn = int32_t(int32_t handle, EventCallback callback, void* context);
using RemoveCallbackFuncFn = int32_t(int32_t handle, EventCallback callback);
using GetEventMaskFn = int32_t(int32_t handle, int32_t* mask);
using SetEventMaskFn = int32_t(int32_t handle, int32_t add, int32_t remove);
using GetErrorMessageFn = int32_t(int32_t code, char* buffer, int32_t size);
}

}  // namespace dactyra::scanners::fpm
