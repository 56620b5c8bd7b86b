// The Ethentica kit bound at run time, and the sensor it opens (one per process).
#pragma once

#include <cstdint>
#include <vector>

#include "scanners/core/result_codes.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/fpm_api.h"

namespace dactyra::scanners::ethentica {

// What a kit call returns when its function could not be bound.
constexpr int32_t kKitMissing = -1001;

// The kit's functions, all 22 of them resolved by name: a kit without one of them is not
// used. Unused ones are bound anyway, so that a kit of another build is refused up front.
class FpmKit {
 public:
  // kVendorFunctionMissing (and nothing loaded) when the library or a function is missing.
  HResult Bind();
  void Unbind();

  int32_t InitializeApi(uint8_t* block) { return initialize_ ? initialize_(block) : kKitMissing; }
  int32_t ReleaseApi() { return release_ ? release_() : kKitMissing; }
  int32_t OpenDevice(const char* name, int32_t* handle) {
    return open_ ? open_(name, handle) : kKitMissing;
  }
  int32_t CloseDevice(int32_t handle) { return close_ ? close_(handle) : kKitMissing; }
  int32_t ResetAgc(int32_t handle) { return reset_agc_ ? reset_agc_(handle) : kKitMissing; }
  int32_t GetImageInfo(int32_t handle, fpm::ImageInfo* info) {
    return image_info_ ? image_info_(handle, info) : kKitMissing;
  }
  int32_t AllocImageMemory(const void* record, uint8_t** buffer) {
    return alloc_image_ ? alloc_image_(record, buffer) : kKitMissing;
  }
  int32_t FreeImageMemory(uint8_t* buffer) {
    return free_image_ ? free_image_(buffer) : kKitMissing;
  }
  int32_t CaptureImage(int32_t handle, uint8_t* raw, int32_t* finger_detected) {
    return capture_ ? capture_(handle, raw, nullptr, finger_detected, 0) : kKitMissing;
  }
  int32_t SetCallbackFunc(int32_t handle, fpm::EventCallback callback, void* context) {
    return set_callback_ ? set_callback_(handle, callback, context) : kKitMissing;
  }
  int32_t RemoveCallbackFunc(int32_t handle, fpm::EventCallback callback) {
    return remove_callback_ ? remove_callback_(handle, callback) : kKitMissing;
  }
  int32_t SetEventMask(int32_t handle, int32_t add, int32_t remove) {
    return set_mask_ ? set_mask_(handle, add, remove) : kKitMissing;
  }

 private:
  VendorLibrary library_;
  fpm::InitializeApiFn* initialize_ = nullptr;
  fpm::ReleaseApiFn* release_ = nullptr;
  fpm::OpenDeviceFn* open_ = nullptr;
  fpm::CloseDeviceFn* close_ = nullptr;
  fpm::ResetAgcFn* reset_agc_ = nullptr;
  fpm::GetImageInfoFn* image_info_ = nullptr;
  fpm::AllocImageMemoryFn* alloc_image_ = nullptr;
  fpm::FreeImageMemoryFn* free_image_ = nullptr;
  fpm::CaptureImageFn* capture_ = nullptr;
  fpm::SetCallbackFuncFn* set_callback_ = nullptr;
  fpm::RemoveCallbackFuncFn* remove_callback_ = nullptr;
  fpm::SetEventMaskFn* set_mask_ = nullptr;
  // In the kit's documented order; the ten the module does not call are only checked for.
  const VendorFunction functions_[22] = {{"FPM_InitializeAPI", initialize_},
                                         {"FPM_ReleaseAPI", release_},
                                         {"FPM_OpenDevice", open_},
                                         {"FPM_CloseDevice", close_},
                                         {"FPM_GetDeviceInfo"},
                                         {"FPM_ResetAGC", reset_agc_},
                                         {"FPM_GetImageInfo", image_info_},
                                         {"FPM_AllocImageMemory", alloc_image_},
                                         {"FPM_FreeImageMemory", free_image_},
                                         {"FPM_CaptureImage", capture_},
                                         {"FPM_RenderImage"},
                                         {"FPM_SaveImageAsDIB"},
                                         {"FPM_GetMinutiaRecordSize"},
                                         {"FPM_AllocMinutiaRecord"},
                                         {"FPM_FreeMinutiaRecord"},
                                         {"FPM_ExtractMinutiae"},
                                         {"FPM_MatchMinutiae"},
                                         {"FPM_SetCallbackFunc", set_callback_},
                                         {"FPM_RemoveCallbackFunc", remove_callback_},
                                         {"FPM_GetEventMask"},
                                         {"FPM_SetEventMask", set_mask_},
                                         {"FPM_GetErrorMessage"}};
};

// The sensor opened through the kit.
class EthenticaDevice {
 public:
  // 0 also without a sensor (DeviceCount() is then 0); a kit error otherwise.
  int32_t Open();
  void Close();

  FpmKit& Kit() { return kit_; }
  int32_t DeviceCount() const { return device_count_; }
  int32_t Handle() const { return handle_; }
  int32_t RawWidth() const { return info_.width; }
  int32_t RawHeight() const { return info_.height; }
  // The kit's raw-image buffer: RawWidth() × RawHeight() bytes.
  uint8_t* RawImage() { return raw_image_; }

 private:
  FpmKit kit_;
  bool open_ = false;
  bool initialized_ = false;
  int32_t device_count_ = 0;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(fpm::kInitBlockSize);
  int32_t handle_ = -1;
  uint8_t* raw_image_ = nullptr;
  fpm::ImageInfo info_{};
};

}  // namespace dactyra::scanners::ethentica
