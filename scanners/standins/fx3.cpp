// Stand-in for the Biometrika interface library (libfx3.so): every function the module
// binds, over the scan engine libfx3scan.so and its script. An acquisition hands each
// scripted frame to the callback with the presence value scripted before it, and the last
// frame again while no new one comes, until the callback asks to stop.
#include <cstring>
#include <mutex>
#include <vector>

#include "scanners/standins/bitmap_writer.h"
#include "scanners/standins/frame_feed.h"
#include "scanners/vendor_api/fx3_api.h"

namespace fx3 = dactyra::scanners::fx3;
using namespace dactyra::standins;

extern "C" FakeSensor* FX3SCAN_Sensor();
extern "C" FrameFeed* FX3SCAN_Feed();

namespace {

constexpr int32_t kFrameWaitMs = 40;

struct Library {
  std::mutex mutex;
  bool initialized = false;
  bool has_device = false;
  Device device;
  uint8_t config[4] = {};
  std::vector<uint8_t> loaded;  // the loaded fingerprint, rows top first
  int32_t loaded_width = 0, loaded_height = 0;
};

Library& State() {
  static Library library;
  return library;
}

}  // namespace

#define FX3_EXPORT extern "C" __attribute__((visibility("default")))

FX3_EXPORT int32_t FX3_Init() {
  FakeSensor* sensor = FX3SCAN_Sensor();
  sensor->Load(reinterpret_cast<const void*>(&FX3SCAN_Sensor));
  const std::vector<Device> devices = sensor->Devices();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().initialized = true;
  State().has_device = !devices.empty();
  if (State().has_device) State().device = devices.front();
  return 0;
}

FX3_EXPORT int32_t FX3_End() {
  FX3SCAN_Sensor()->Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().initialized = false;
  State().loaded.clear();
  return 0;
}

FX3_EXPORT int32_t FX3_FX_GetConfig(uint8_t* first, uint8_t* second, uint8_t* third,
                                    uint8_t* fourth) {
  if (first == nullptr || second == nullptr || third == nullptr || fourth == nullptr) {
    return fx3::kInvalidArgument;
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized || !State().has_device) return fx3::kNoDevice;
  *first = State().config[0];
  *second = State().config[1];
  *third = State().config[2];
  *fourth = State().config[3];
  return 0;
}

FX3_EXPORT int32_t FX3_FX_SetConfig(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized || !State().has_device) return fx3::kNoDevice;
  const uint8_t config[4] = {first, second, third, fourth};
  std::memcpy(State().config, config, sizeof config);
  return 0;
}

FX3_EXPORT int32_t FX3_CallBackAcquireFingerprintOffLine(int32_t* mode,
                                                         fx3::FrameCallback callback) {
  if (mode == nullptr || callback == nullptr) return fx3::kInvalidArgument;
  Device device;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().initialized || !State().has_device) return fx3::kNoDevice;
    device = State().device;
  }
  FrameFeed* feed = FX3SCAN_Feed();
  feed->Clear();
  FX3SCAN_Sensor()->Play([feed](const Step& step) { feed->OnStep(step); });
  std::vector<uint8_t> pixels;
  for (;;) {
    const Shot shot = feed->Next(kFrameWaitMs);
    Frame frame = shot.frame;
    if (frame.Empty()) {
      frame.width = device.width;
      frame.height = device.height;
      frame.pixels.assign(static_cast<size_t>(device.width) * device.height, 255);
    }
    pixels.resize(frame.pixels.size());
    PutRowsBottomUp(frame, pixels.data());
    if (callback(shot.presence, 0, pixels.data(), frame.width, frame.height) != 0) break;
  }
  FX3SCAN_Sensor()->Stop();
  return 0;
}

// Fingerprints whose full image would pass the declared maximum are refused.
FX3_EXPORT int32_t FX3_LoadFingerprintFromMemory(const uint8_t* pixels, int32_t width,
                                                 int32_t height, int32_t* result) {
  if (pixels == nullptr || result == nullptr || width <= 0 || height <= 0) {
    return fx3::kInvalidArgument;
  }
  if (width > fx3::kMaxFullImageWidth || height > fx3::kMaxFullImageHeight) return fx3::kTooLarge;
  std::lock_guard<std::mutex> lock(State().mutex);
  State().loaded.assign(pixels, pixels + static_cast<size_t>(width) * height);
  State().loaded_width = width;
  State().loaded_height = height;
  *result = 0;
  return 0;
}

// The full image is the loaded fingerprint at the size it was loaded with.
FX3_EXPORT int32_t FX3_SaveFingerprintFullImageToMemory(uint8_t* buffer, int32_t* width,
                                                        int32_t* height) {
  if (buffer == nullptr || width == nullptr || height == nullptr) return fx3::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (State().loaded.empty()) return fx3::kNothingLoaded;
  std::memcpy(buffer, State().loaded.data(), State().loaded.size());
  *width = State().loaded_width;
  *height = State().loaded_height;
  return 0;
}

// The library's other functions: present, and of no use to the module.
#define FX3_OTHER(name)           \
  FX3_EXPORT int32_t name() {     \
    return fx3::kInvalidArgument; \
  }
FX3_OTHER(FX3_Version)
FX3_OTHER(FX3_MuteAcquireFingerprintOnLine)
FX3_OTHER(FX3_CallBackAcquireFingerprintOnLine)
FX3_OTHER(FX3_FX_EnterAutoDetection)
FX3_OTHER(FX3_FX_Presence)
FX3_OTHER(FX3_FX_ExitAutoDetection)
FX3_OTHER(FX3_LoadFingerprintFromFile)
FX3_OTHER(FX3_SaveFingerprintToFile)
FX3_OTHER(FX3_SaveFingerprintFullImageToFile)
FX3_OTHER(FX3_SaveFingerprintToMemory)
