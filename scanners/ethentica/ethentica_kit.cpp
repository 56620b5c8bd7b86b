#include "scanners/ethentica/ethentica_kit.h"

#include <cstring>

namespace dactyra::scanners::ethentica {

HResult FpmKit::Bind() {
  Unbind();
  if (!library_.Load("libFPMAPI.so")) return kVendorFunctionMissing;
  if (!ResolveFunctions(library_, functions_)) {
    Unbind();
    return kVendorFunctionMissing;
  }
  return kOk;
}

void FpmKit::Unbind() {
  ClearFunctions(functions_);
  library_.Unload();
}

int32_t EthenticaDevice::Open() {
  if (open_) return 0;
  if (Failed(kit_.Bind())) return kKitMissing;
  initialized_ = true;
  std::fill(block_.begin(), block_.end(), 0);
  const int32_t initialized = kit_.InitializeApi(block_.data());
  std::memcpy(&device_count_, block_.data() + fpm::kDeviceCountOffset, sizeof device_count_);
  if (device_count_ <= 0) {
    device_count_ = 0;
    open_ = true;
    return 0;  // runs without a sensor
  }
  if (initialized != 0) {
    Close();
    return initialized;
  }
  // The kit writes the name; it is read only up to the field's end all the same.
  char name[fpm::kDeviceNameSize + 1] = {};
  std::memcpy(name, block_.data() + fpm::kDeviceNameOffset, fpm::kDeviceNameSize);
  int32_t result = kit_.OpenDevice(name, &handle_);
  if (result == 0) result = kit_.GetImageInfo(handle_, &info_);
  if (result == 0 &&
      (info_.width <= 0 || info_.height <= 0 || info_.width > 4096 || info_.height > 4096)) {
    result = fpm::kNotSupported;  // a size the module cannot work with
  }
  if (result == 0) {
    result = kit_.AllocImageMemory(block_.data() + fpm::kImageRecordOffset, &raw_image_);
  }
  if (result != 0) {
    if (handle_ != -1) kit_.CloseDevice(handle_);
    handle_ = -1;
    kit_.ReleaseApi();
    initialized_ = false;
    device_count_ = 0;
    kit_.Unbind();
    return result;
  }
  open_ = true;
  return 0;
}

void EthenticaDevice::Close() {
  if (raw_image_ != nullptr) kit_.FreeImageMemory(raw_image_);
  raw_image_ = nullptr;
  if (handle_ != -1) kit_.CloseDevice(handle_);
  handle_ = -1;
  if (initialized_) kit_.ReleaseApi();
  initialized_ = false;
  open_ = false;
  device_count_ = 0;
  kit_.Unbind();
}

}  // namespace dactyra::scanners::ethentica
