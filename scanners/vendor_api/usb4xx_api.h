// The CrossMatch library (libUsb4xx.so) as the module uses it: the functions it calls,
// their forms, and the names of all 52 it binds. The module and the library's stand-in
// both include this header.
#pragma once

#include <cstdint>

namespace dactyra::scanners::usb4xx {

// Plug-and-play callbacks: a reader arrived, a reader went.
using DeviceCallback = void (*)();

extern "C" {
using InitializeFn = int32_t(int32_t, int32_t, int32_t);
using UninitializeFn = int32_t();
using RegisterCallbacksFn = int32_t(DeviceCallback arrival, DeviceCallback removal);
using SetLiveModeFn = int32_t(int32_t on);
// The still image as an 8-bit bitmap owned by the library, valid until the next image
// call or USB_Uninitialize; size is its length in bytes.
using GetStillImageFn = int32_t(const uint8_t** bitmap, int32_t* size);
using GetCroppedStillImageFn = int32_t(int32_t left, int32_t top, int32_t width, int32_t height,
                                       const uint8_t** bitmap, int32_t* size);
// Every other function of the library: the module only checks that it is there.
using OtherFn = int32_t();
}

// Results: 0 success, positive errors.
constexpr int32_t kNoReader = 2;
constexpr int32_t kInvalidArgument = 3;
constexpr int32_t kNotSupported = 4;

// Every function of the library in the order the module binds them. USB_SetResetState is
// the only one the module does without.
#define USB4XX_FUNCTIONS(X)           \
  X(USB_GetResetState)                \
  X(USB_SetResetState)                \
  X(USB_RegisterCallbacks)            \
  X(USB_RegisterPollingCallback)      \
  X(USB_MV5_GetPollID)                \
  X(USB_Initialize)                   \
  X(USB_Reset)                        \
  X(USB_Uninitialize)                 \
  X(USB_GetProductCode)               \
  X(USB_GetBrightness)                \
  X(USB_SetBrightness)                \
  X(USB_GetContrast)                  \
  X(USB_SetContrast)                  \
  X(USB_GetFlipHorizontal)            \
  X(USB_SetFlipHorizontal)            \
  X(USB_GetFlipVertical)              \
  X(USB_SetFlipVertical)              \
  X(USB_GetGain)                      \
  X(USB_SetGain)                      \
  X(USB_GetStillImage)                \
  X(USB_GetLiveImage)                 \
  X(USB_SaveImage)                    \
  X(USB_GetImageSize)                 \
  X(USB_SetImageSize)                 \
  X(USB_GetIntegrationTime)           \
  X(USB_SetIntegrationTime)           \
  X(USB_GetInverse)                   \
  X(USB_SetInverse)                   \
  X(USB_GetLiveMode)                  \
  X(USB_SetLiveMode)                  \
  X(USB_GetRotation)                  \
  X(USB_SetRotation)                  \
  X(USB_GetCroppedStillImage)         \
  X(USB_GetCroppedLiveImage)          \
  X(USB_SaveCroppedImage)             \
  X(USB_LoadSettings)                 \
  X(USB_SaveSettings)                 \
  X(USB_MV5_GetBarcodeData)           \
  X(USB_MV5_GetCapturedImage)         \
  X(USB_MV5_GetImageCapacity)         \
  X(USB_MV5_IsBarcodeData)            \
  X(USB_MV5_IsImageCaptured)          \
  X(USB_MV5_SetImageCapacity)         \
  X(USB_MV5_VBGetCapturedImage)       \
  X(USB_SetAutoCleanup)               \
  X(USB_GetAutoCleanup)               \
  X(USB_GetScannerSerialNumber)       \
  X(USB_DisplayErrorMessage)          \
  X(USB_SetAutoShutdown)              \
  X(USB_GetAutoShutdown)              \
  X(USB_SetAutoShutdownImageCaptured) \
  X(USB_GetAutoShutdownImageCaptured)

}  // namespace dactyra::scanners::usb4xx
