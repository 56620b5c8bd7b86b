// Stand-in for the Ethentica kit (libFPMAPI.so): every function the scanner module binds,
// driven by the fake sensor of the script libFPMAPI.script beside this library. The
// sensor reports statuses from a thread of its own, as the kit does.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "scanners/standins/fake_sensor.h"
#include "scanners/vendor_api/fpm_api.h"

namespace fpm = dactyra::scanners::fpm;
using dactyra::standins::Device;
using dactyra::standins::FakeSensor;
using dactyra::standins::Frame;
using dactyra::standins::Step;

extern "C" FakeSensor* FPMDdil_Sensor();
extern "C" const char* FPMCommon_MessageText(int32_t code);

namespace {

constexpr int32_t kNoDevice = -3;
constexpr int32_t kSizeMismatch = -4;
constexpr int32_t kInvalidArgument = -5;
constexpr int32_t kDeviceHandle = 1;

struct Kit {
  std::mutex mutex;
  Device device;
  bool has_device = false;
  int32_t mask = 0;
  fpm::EventCallback callback = nullptr;
  void* context = nullptr;
};

Kit& State() {
  static Kit kit;
  return kit;
}

bool ValidHandle(int32_t handle) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().has_device && handle == kDeviceHandle;
}

void OnStep(const Step& step) {
  if (step.kind != Step::kStatus) return;
  fpm::EventCallback callback;
  void* context;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if ((State().mask & step.number) == 0) return;
    callback = State().callback;
    context = State().context;
  }
  if (callback != nullptr) callback(step.number, 0, context);
}

}  // namespace

#define FPM_EXPORT extern "C" __attribute__((visibility("default")))

FPM_EXPORT int32_t FPM_InitializeAPI(uint8_t* block) {
  if (block == nullptr) return kInvalidArgument;
  FakeSensor* sensor = FPMDdil_Sensor();
  sensor->Load(reinterpret_cast<const void*>(&FPM_InitializeAPI));
  const std::vector<Device> devices = sensor->Devices();
  std::memset(block, 0, fpm::kInitBlockSize);
  const int32_t count = static_cast<int32_t>(devices.size());
  std::memcpy(block + fpm::kDeviceCountOffset, &count, sizeof count);
  std::lock_guard<std::mutex> lock(State().mutex);
  State().has_device = count > 0;
  if (count == 0) return kNoDevice;
  State().device = devices.front();
  std::strncpy(reinterpret_cast<char*>(block + fpm::kDeviceNameOffset),
               devices.front().name.c_str(), fpm::kDeviceNameSize - 1);
  const fpm::ImageInfo info{devices.front().width, devices.front().height, {8, 403}};
  std::memcpy(block + fpm::kImageRecordOffset, &info, sizeof info);
  return 0;
}

FPM_EXPORT int32_t FPM_ReleaseAPI() {
  FPMDdil_Sensor()->Stop();
  FPMDdil_Sensor()->StopHotplug();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().has_device = false;
  State().callback = nullptr;
  return 0;
}

FPM_EXPORT int32_t FPM_OpenDevice(const char* name, int32_t* handle) {
  if (name == nullptr || handle == nullptr) return kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().has_device || State().device.name != name) return kNoDevice;
  *handle = kDeviceHandle;
  return 0;
}

FPM_EXPORT int32_t FPM_CloseDevice(int32_t handle) {
  return ValidHandle(handle) ? 0 : kNoDevice;
}

FPM_EXPORT int32_t FPM_GetDeviceInfo(int32_t, void*, int32_t) {
  return fpm::kNotSupported;
}

FPM_EXPORT int32_t FPM_ResetAGC(int32_t handle) {
  return ValidHandle(handle) ? 0 : kNoDevice;
}

FPM_EXPORT int32_t FPM_GetImageInfo(int32_t handle, fpm::ImageInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  if (!ValidHandle(handle)) return kNoDevice;
  std::lock_guard<std::mutex> lock(State().mutex);
  *info = fpm::ImageInfo{State().device.width, State().device.height, {8, 403}};
  return 0;
}

FPM_EXPORT int32_t FPM_AllocImageMemory(const void* record, uint8_t** buffer) {
  if (record == nullptr || buffer == nullptr) return kInvalidArgument;
  fpm::ImageInfo info;
  std::memcpy(&info, record, sizeof info);
  if (info.width <= 0 || info.height <= 0 || info.width > 4096 || info.height > 4096) {
    return kInvalidArgument;
  }
  *buffer = new (std::nothrow) uint8_t[static_cast<size_t>(info.width) * info.height];
  return *buffer == nullptr ? kInvalidArgument : 0;
}

FPM_EXPORT int32_t FPM_FreeImageMemory(uint8_t* buffer) {
  delete[] buffer;
  return 0;
}

FPM_EXPORT int32_t FPM_CaptureImage(int32_t handle, uint8_t* raw, uint8_t*,
                                    int32_t* finger_detected, int32_t) {
  if (raw == nullptr || finger_detected == nullptr) return kInvalidArgument;
  if (!ValidHandle(handle)) return kNoDevice;
  const Frame frame = FPMDdil_Sensor()->CurrentFrame();
  *finger_detected = 0;
  if (frame.Empty()) return 0;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (frame.width != State().device.width || frame.height != State().device.height) {
    return kSizeMismatch;
  }
  std::memcpy(raw, frame.pixels.data(), frame.pixels.size());
  *finger_detected = 1;
  return 0;
}

FPM_EXPORT int32_t FPM_RenderImage(int32_t, const uint8_t*, uint8_t*) {
  return fpm::kNotSupported;
}
FPM_EXPORT int32_t FPM_SaveImageAsDIB(int32_t, const uint8_t*, const char*) {
  return fpm::kNotSupported;
}
FPM_EXPORT int32_t FPM_GetMinutiaRecordSize(int32_t*) {
  return fpm::kNotSupported;
}
FPM_EXPORT int32_t FPM_AllocMinutiaRecord(void**) {
  return fpm::kNotSupported;
}
FPM_EXPORT int32_t FPM_FreeMinutiaRecord(void*) {
  return fpm::kNotSupported;
}
FPM_EXPORT int32_t FPM_ExtractMinutiae(int32_t, const uint8_t*, void*) {
  return fpm::kNotSupported;
}
#ifndef FPM_STANDIN_INCOMPLETE
FPM_EXPORT int32_t FPM_MatchMinutiae(const void*, const void*, int32_t*) {
  return fpm::kNotSupported;
}
#endif

// Arms the sensor: the capture steps of the script play until the callback is removed.
FPM_EXPORT int32_t FPM_SetCallbackFunc(int32_t handle, fpm::EventCallback callback, void* context) {
  if (callback == nullptr) return kInvalidArgument;
  if (!ValidHandle(handle)) return kNoDevice;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().callback = callback;
    State().context = context;
  }
  FPMDdil_Sensor()->Play(OnStep);
  return 0;
}

// Returns once a callback that runs now has finished.
FPM_EXPORT int32_t FPM_RemoveCallbackFunc(int32_t handle, fpm::EventCallback) {
  if (!ValidHandle(handle)) return kNoDevice;
  FPMDdil_Sensor()->Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().callback = nullptr;
  State().mask = 0;
  return 0;
}

FPM_EXPORT int32_t FPM_GetEventMask(int32_t handle, int32_t* mask) {
  if (mask == nullptr) return kInvalidArgument;
  if (!ValidHandle(handle)) return kNoDevice;
  std::lock_guard<std::mutex> lock(State().mutex);
  *mask = State().mask;
  return 0;
}

FPM_EXPORT int32_t FPM_SetEventMask(int32_t handle, int32_t add, int32_t remove) {
  if (!ValidHandle(handle)) return kNoDevice;
  std::lock_guard<std::mutex> lock(State().mutex);
  State().mask = (State().mask | add) & ~remove;
  return 0;
}

FPM_EXPORT int32_t FPM_GetErrorMessage(int32_t code, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return kInvalidArgument;
  std::strncpy(buffer, FPMCommon_MessageText(code), static_cast<size_t>(size) - 1);
  buffer[size - 1] = '\0';
  return 0;
}
