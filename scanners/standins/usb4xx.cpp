// Stand-in for the CrossMatch library (libUsb4xx.so): every function the module binds,
// driven by libUsb4xx.script beside this library. Still images come from the script's
// frames, one per call while new ones come, the last one again otherwise; the script's
// plug-and-play steps call the registered callbacks from a thread of the library's own.
#include <mutex>
#include <vector>

#include "scanners/standins/bitmap_writer.h"
#include "scanners/standins/standin_sensor.h"
#include "scanners/vendor_api/usb4xx_api.h"

namespace usb4xx = dactyra::scanners::usb4xx;
using namespace dactyra::standins;

namespace {

constexpr int32_t kFrameWaitMs = 40;

struct Library {
  std::mutex mutex;
  bool initialized = false;
  Device device;
  usb4xx::DeviceCallback arrival = nullptr;
  usb4xx::DeviceCallback removal = nullptr;
  std::vector<uint8_t> image;  // the last still image handed out
};

Library& State() {
  static Library library;
  return library;
}

void OnHotplug(const Device&, bool added) {
  usb4xx::DeviceCallback callback;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    callback = added ? State().arrival : State().removal;
  }
  if (callback != nullptr) callback();
}

}  // namespace

#define USB_EXPORT extern "C" __attribute__((visibility("default")))

USB_EXPORT int32_t USB_Initialize(int32_t, int32_t, int32_t) {
  Sensor().SetHotplugListener(OnHotplug);
  Sensor().Load(reinterpret_cast<const void*>(&USB_Initialize));
  const std::vector<Device> devices = Sensor().Devices();
  std::lock_guard<std::mutex> lock(State().mutex);
  if (devices.empty()) return usb4xx::kNoReader;
  State().device = devices.front();
  State().initialized = true;
  return 0;
}

USB_EXPORT int32_t USB_Uninitialize() {
  Sensor().Stop();
  Sensor().StopHotplug();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().initialized = false;
  State().image.clear();
  return 0;
}

// Null callbacks unregister; returns once a callback that runs now has finished (the
// plug-and-play steps end then).
USB_EXPORT int32_t USB_RegisterCallbacks(usb4xx::DeviceCallback arrival,
                                         usb4xx::DeviceCallback removal) {
  if (arrival == nullptr && removal == nullptr) {
    Sensor().StopHotplug();
    std::lock_guard<std::mutex> lock(State().mutex);
    State().arrival = State().removal = nullptr;
    return 0;
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized) return usb4xx::kNoReader;
  State().arrival = arrival;
  State().removal = removal;
  return 0;
}

// Live mode plays the capture steps of the script.
USB_EXPORT int32_t USB_SetLiveMode(int32_t on) {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().initialized) return usb4xx::kNoReader;
  }
  if (on != 0) {
    Feed().Clear();
    Sensor().Play([](const Step& step) { Feed().OnStep(step); });
  } else {
    Sensor().Stop();
  }
  return 0;
}

namespace {

int32_t HandOut(const Frame& frame, const uint8_t** bitmap, int32_t* size) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized) return usb4xx::kNoReader;
  State().image = MakeBitmap(frame, State().device.width, State().device.height);
  *bitmap = State().image.data();
  *size = static_cast<int32_t>(State().image.size());
  return 0;
}

}  // namespace

USB_EXPORT int32_t USB_GetStillImage(const uint8_t** bitmap, int32_t* size) {
  if (bitmap == nullptr || size == nullptr) return usb4xx::kInvalidArgument;
  return HandOut(Feed().Next(kFrameWaitMs).frame, bitmap, size);
}

USB_EXPORT int32_t USB_GetCroppedStillImage(int32_t left, int32_t top, int32_t width,
                                            int32_t height, const uint8_t** bitmap, int32_t* size) {
  if (bitmap == nullptr || size == nullptr || left < 0 || top < 0 || width <= 0 || height <= 0) {
    return usb4xx::kInvalidArgument;
  }
  const Frame frame = Feed().Next(kFrameWaitMs).frame;
  if (frame.Empty()) return HandOut(frame, bitmap, size);
  if (left + width > frame.width || top + height > frame.height) return usb4xx::kInvalidArgument;
  Frame cropped;
  cropped.width = width;
  cropped.height = height;
  for (int32_t y = top; y < top + height; ++y) {
    const auto row = frame.pixels.begin() + static_cast<ptrdiff_t>(y) * frame.width + left;
    cropped.pixels.insert(cropped.pixels.end(), row, row + width);
  }
  return HandOut(cropped, bitmap, size);
}

// The library's other functions: present, and of no use to the module.
#define USB4XX_OTHER(name)        \
  USB_EXPORT int32_t name() {     \
    return usb4xx::kNotSupported; \
  }
USB4XX_OTHER(USB_GetResetState)
#ifndef USB4XX_STANDIN_WITHOUT_RESET
USB4XX_OTHER(USB_SetResetState)
#endif
USB4XX_OTHER(USB_RegisterPollingCallback)
USB4XX_OTHER(USB_MV5_GetPollID)
USB4XX_OTHER(USB_Reset)
USB4XX_OTHER(USB_GetProductCode)
USB4XX_OTHER(USB_GetBrightness)
USB4XX_OTHER(USB_SetBrightness)
USB4XX_OTHER(USB_GetContrast)
USB4XX_OTHER(USB_SetContrast)
USB4XX_OTHER(USB_GetFlipHorizontal)
USB4XX_OTHER(USB_SetFlipHorizontal)
USB4XX_OTHER(USB_GetFlipVertical)
USB4XX_OTHER(USB_SetFlipVertical)
USB4XX_OTHER(USB_GetGain)
USB4XX_OTHER(USB_SetGain)
USB4XX_OTHER(USB_GetLiveImage)
USB4XX_OTHER(USB_SaveImage)
USB4XX_OTHER(USB_GetImageSize)
USB4XX_OTHER(USB_SetImageSize)
USB4XX_OTHER(USB_GetIntegrationTime)
USB4XX_OTHER(USB_SetIntegrationTime)
USB4XX_OTHER(USB_GetInverse)
USB4XX_OTHER(USB_SetInverse)
USB4XX_OTHER(USB_GetLiveMode)
USB4XX_OTHER(USB_GetRotation)
USB4XX_OTHER(USB_SetRotation)
USB4XX_OTHER(USB_GetCroppedLiveImage)
USB4XX_OTHER(USB_SaveCroppedImage)
USB4XX_OTHER(USB_LoadSettings)
USB4XX_OTHER(USB_SaveSettings)
USB4XX_OTHER(USB_MV5_GetBarcodeData)
USB4XX_OTHER(USB_MV5_GetCapturedImage)
USB4XX_OTHER(USB_MV5_GetImageCapacity)
USB4XX_OTHER(USB_MV5_IsBarcodeData)
USB4XX_OTHER(USB_MV5_IsImageCaptured)
USB4XX_OTHER(USB_MV5_SetImageCapacity)
USB4XX_OTHER(USB_MV5_VBGetCapturedImage)
USB4XX_OTHER(USB_SetAutoCleanup)
USB4XX_OTHER(USB_GetAutoCleanup)
USB4XX_OTHER(USB_GetScannerSerialNumber)
USB4XX_OTHER(USB_DisplayErrorMessage)
USB4XX_OTHER(USB_SetAutoShutdown)
USB4XX_OTHER(USB_GetAutoShutdown)
USB4XX_OTHER(USB_SetAutoShutdownImageCaptured)
#ifndef USB4XX_STANDIN_INCOMPLETE
USB4XX_OTHER(USB_GetAutoShutdownImageCaptured)
#endif
