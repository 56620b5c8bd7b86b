// Stand-in for the ST library (libtci.so), driven by libtci.script beside it. A grab
// takes the script's next frame (the last one again when no new one comes within a short
// while); "frame none" is a sensor without a finger.
#include <cstring>
#include <mutex>

#include "scanners/standins/standin_sensor.h"
#include "scanners/vendor_api/tci_api.h"

namespace tci = dactyra::scanners::tci;
using namespace dactyra::standins;

namespace {

constexpr int32_t kFrameWaitMs = 40;

struct Library {
  std::mutex mutex;
  bool listed = false, open = false;
  Device device;
  int32_t readers = 0;
  Frame last;  // the frame of the last grab
};

Library& State() {
  static Library library;
  return library;
}

int32_t CopyFrame(const Frame& frame, uint8_t* buffer, int32_t capacity, int32_t no_finger) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return tci::kNoReader;
  if (frame.Empty()) return no_finger;
  if (frame.width != State().device.width || frame.height != State().device.height ||
      static_cast<size_t>(capacity) < frame.pixels.size()) {
    return tci::kFrameSize;
  }
  std::memcpy(buffer, frame.pixels.data(), frame.pixels.size());
  return 0;
}

}  // namespace

#define ST_EXPORT extern "C" __attribute__((visibility("default")))

ST_EXPORT int32_t STListReaders(int32_t* count) {
  if (count == nullptr) return tci::kInvalidArgument;
  Sensor().Load(reinterpret_cast<const void*>(&STListReaders));
  const std::vector<Device> devices = Sensor().Devices();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().readers = static_cast<int32_t>(devices.size());
  if (!devices.empty()) State().device = devices.front();
  *count = State().readers;
  return 0;
}

ST_EXPORT int32_t STSelectReader(int32_t index) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return index >= 0 && index < State().readers ? 0 : tci::kNoReader;
}

ST_EXPORT int32_t STInitialize(int32_t, int32_t) {
  return 0;
}

// Opening the reader arms it: the script's capture steps play until STClose.
ST_EXPORT int32_t STOpen(uint8_t* record) {
  if (record == nullptr) return tci::kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().readers == 0) return tci::kNoReader;
    std::memset(record, 0, tci::kDeviceRecordSize);
    const int32_t width = State().device.width, height = State().device.height;
    record[2] = static_cast<uint8_t>(width);
    record[3] = static_cast<uint8_t>(width >> 8);
    record[4] = static_cast<uint8_t>(height);
    record[5] = static_cast<uint8_t>(height >> 8);
    State().open = true;
  }
  Feed().Clear();
  Sensor().Play([](const Step& step) { Feed().OnStep(step); });
  return 0;
}

ST_EXPORT int32_t STClose() {
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().open = false;
  return 0;
}

ST_EXPORT int32_t STTerminate() {
  return 0;
}

ST_EXPORT int32_t STSetWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t,
                              int32_t) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return x == 0 && y == 0 && width == State().device.width && height == State().device.height
             ? 0
             : tci::kInvalidArgument;
}

ST_EXPORT int32_t STGrab(uint8_t* buffer, int32_t capacity) {
  if (buffer == nullptr) return tci::kInvalidArgument;
  const Frame frame = Feed().Next(kFrameWaitMs).frame;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().last = frame;
  }
  return CopyFrame(frame, buffer, capacity, tci::kNoFinger);
}

ST_EXPORT int32_t STGetBestSett(int32_t* setting) {
  if (setting == nullptr) return tci::kInvalidArgument;
  *setting = 3;
  return 0;
}

// The best setting's image is the frame of the last grab.
ST_EXPORT int32_t STGrabBestSett(uint8_t* buffer, int32_t capacity) {
  if (buffer == nullptr) return tci::kInvalidArgument;
  Frame frame;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    frame = State().last;
  }
  return CopyFrame(frame, buffer, capacity, tci::kFingerLifted);
}

// The library's other functions: present, and of no use to the module.
#define ST_OTHER(name)            \
  ST_EXPORT int32_t name() {      \
    return tci::kInvalidArgument; \
  }
ST_OTHER(STGrabSelSett)
ST_OTHER(STGrabMosaic)
ST_OTHER(STImageQuality)
ST_OTHER(STCheckLatent)
ST_OTHER(STInitSensorPar)
ST_OTHER(STGetTCIRevision)
ST_OTHER(STResetDevice)
ST_OTHER(STQueryDevice)
ST_OTHER(STGetCurrentSetting)
ST_OTHER(STGetTotalSettings)
ST_OTHER(STGetChipState)
ST_OTHER(STSetChipState)
ST_OTHER(STGetEntropy)
ST_OTHER(STSensorTest)
ST_OTHER(STReadOEMField)
ST_OTHER(STWriteOEMField)
