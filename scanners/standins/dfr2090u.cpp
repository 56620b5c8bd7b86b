// Stand-in for the Identix library (libdfr2090u.so), driven by libdfr2090u.script beside
// it: each captured frame is the script's next frame, or the last one again when no new
// one comes within a short while.
#include <cstring>
#include <mutex>

#include "scanners/standins/bitmap_writer.h"
#include "scanners/standins/standin_sensor.h"
#include "scanners/vendor_api/dfr2090u_api.h"

namespace dfr2090u = dactyra::scanners::dfr2090u;
using namespace dactyra::standins;

namespace {

constexpr int32_t kFrameWaitMs = 40;

struct Library {
  std::mutex mutex;
  bool initialized = false;
  bool capturing = false;
  Device device;
};

Library& State() {
  static Library library;
  return library;
}

}  // namespace

#define ITF_EXPORT extern "C" __attribute__((visibility("default")))

ITF_EXPORT int16_t ItfInit() {
  Sensor().Load(reinterpret_cast<const void*>(&ItfInit));
  const std::vector<Device> devices = Sensor().Devices();
  std::lock_guard<std::mutex> lock(State().mutex);
  if (devices.empty()) return dfr2090u::kNoDevice;
  State().device = devices.front();
  State().initialized = true;
  return 0;
}

ITF_EXPORT int16_t ItfDone() {
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().initialized = false;
  State().capturing = false;
  return 0;
}

// Mode 1 arms the sensor: the script's capture steps play from here.
ITF_EXPORT int16_t ItfSetMode(int32_t mode) {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().initialized) return dfr2090u::kNoDevice;
    State().capturing = mode == 1;
  }
  Sensor().Stop();
  Feed().Clear();
  if (mode == 1) Sensor().Play([](const Step& step) { Feed().OnStep(step); });
  return 0;
}

ITF_EXPORT int16_t ItfGetImageDimensions(uint16_t* width, uint16_t* height) {
  if (width == nullptr || height == nullptr) return dfr2090u::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized) return dfr2090u::kNoDevice;
  *width = static_cast<uint16_t>(State().device.width);
  *height = static_cast<uint16_t>(State().device.height);
  return 0;
}

ITF_EXPORT int16_t ItfGetResolution(uint16_t* dpi) {
  if (dpi == nullptr) return dfr2090u::kInvalidArgument;
  *dpi = 500;
  return 0;
}

ITF_EXPORT int16_t ItfCaptureFrame(int32_t, uint8_t* buffer, int32_t) {
  if (buffer == nullptr) return dfr2090u::kInvalidArgument;
  Device device;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().initialized || !State().capturing) return dfr2090u::kNoDevice;
    device = State().device;
  }
  const Frame frame = Feed().Next(kFrameWaitMs).frame;
  if (frame.Empty()) {
    std::memset(buffer, 255, static_cast<size_t>(device.width) * device.height);
    return 0;
  }
  if (frame.width != device.width || frame.height != device.height) return dfr2090u::kFrameSize;
  PutRowsBottomUp(frame, buffer);
  return 0;
}
