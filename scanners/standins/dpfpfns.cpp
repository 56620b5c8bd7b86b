// Stand-in for the U.are.U library (libdpFpFns.so), driven by libdpFpFns.script beside
// it. Every "device" line is a reader (its name is the unique id, usually in braces); the
// script's plug-and-play steps unplug and plug readers and notify the registered callback.
// While a context is connected the capture steps play: "status N" reaches the link's
// status callback, a frame is written through the link's buffer callbacks and ends the
// acquisition.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "scanners/standins/standin_sensor.h"
#include "scanners/vendor_api/dpfpfns_api.h"

namespace dpfp = dactyra::scanners::dpfp;
using namespace dactyra::standins;

namespace {

constexpr int32_t kStepWaitMs = 40;
constexpr int32_t kIdleStatus = 99;           // no news: lets the module stop the acquisition
constexpr uint32_t kImageMagic = 0x4D495044;  // the work record's first word

struct Reader {
  Device device;
  uint64_t key;
  bool present = true;
};

struct Context {
  uint64_t key = 0;
  bool connected = false;
  dpfp::UiLink link{};
  void* object = nullptr;
};

struct Library {
  std::mutex mutex;
  bool initialized = false;
  std::vector<Reader> readers;
  std::map<intptr_t, Context> contexts;
  intptr_t next_context = 1;
  dpfp::PlugAndPlayCallback plug_and_play = nullptr;
  void* plug_and_play_state = nullptr;
  std::vector<uint8_t> image;  // the last acquired image
  uint32_t serial = 0;
};

Library& State() {
  static Library library;
  return library;
}

// The capture steps as they play.
class StepQueue {
 public:
  void Push(const Step& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
    pushed_.notify_all();
  }
  std::optional<Step> Next(int32_t wait_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    pushed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !steps_.empty(); });
    if (steps_.empty()) return std::nullopt;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    return step;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<Step> steps_;
};

StepQueue& Steps() {
  static StepQueue steps;
  return steps;
}

Reader* FindReader(uint64_t key) {
  for (Reader& reader : State().readers) {
    if (reader.key == key && reader.present) return &reader;
  }
  return nullptr;
}

Context* FindContext(void* context) {
  const auto found = State().contexts.find(reinterpret_cast<intptr_t>(context));
  return found == State().contexts.end() ? nullptr : &found->second;
}

// Under State().mutex.
Reader* ReaderNamed(const std::string& name) {
  for (Reader& reader : State().readers) {
    if (reader.device.name == name) return &reader;
  }
  return nullptr;
}

// The sensor's reader, present; a sensor seen for the first time gets the next key. Under
// State().mutex.
Reader& AttachReader(const Device& device) {
  Reader* reader = ReaderNamed(device.name);
  if (reader == nullptr) {
    const uint64_t key = 0xD0F00000ull << 32 | (State().readers.size() + 1);
    State().readers.push_back({device, key, true});
    reader = &State().readers.back();
  }
  reader->present = true;
  return *reader;
}

// A reader plugged in or out.
void OnHotplug(const Device& device, bool added) {
  uint8_t notice[dpfp::kNotificationSize] = {};
  dpfp::PlugAndPlayCallback callback;
  void* state;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    Reader* changed = added ? &AttachReader(device) : ReaderNamed(device.name);
    if (changed == nullptr) return;
    changed->present = added;
    const uint32_t kind = added ? 0 : 1;
    std::memcpy(notice, &kind, sizeof kind);
    std::memcpy(notice + dpfp::kNotificationKeyOffset, &changed->key, sizeof changed->key);
    callback = State().plug_and_play;
    state = State().plug_and_play_state;
  }
  if (callback != nullptr) callback(notice, state);
}

}  // namespace

#define FT_EXPORT extern "C" __attribute__((visibility("default")))

FT_EXPORT int32_t FT_getVersionInfo(uint8_t* record) {
  if (record == nullptr) return dpfp::kInvalidArgument;
  const uint32_t words[4] = {1, 2, 0, 7};
  std::memcpy(record, words, sizeof words);
  return 0;
}

FT_EXPORT int32_t FT_getVersion(uint8_t* record) {
  if (record == nullptr) return dpfp::kInvalidArgument;
  const uint32_t words[3] = {1, 2, 7};
  std::memcpy(record, words, sizeof words);
  return 0;
}

FT_EXPORT int32_t FT_init() {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().readers.clear();
  }
  Sensor().SetHotplugListener(OnHotplug);
  Sensor().Load(reinterpret_cast<const void*>(&FT_init));
  const std::vector<Device> devices = Sensor().Devices();
  std::lock_guard<std::mutex> lock(State().mutex);
  for (size_t i = 0; i < devices.size(); ++i) {
    State().readers.push_back({devices[i], 0xD0F00000ull << 32 | (i + 1), true});
  }
  State().initialized = true;
  return 0;
}

FT_EXPORT int32_t FT_terminate() {
  Sensor().StopHotplug();
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().initialized = false;
  State().contexts.clear();
  State().plug_and_play = nullptr;
  return 0;
}

// Null unregisters, and returns once a notice that runs now has been handed over.
FT_EXPORT int32_t FT_setupPlugAndPlayMonitor(dpfp::PlugAndPlayCallback callback, void* state) {
  if (callback == nullptr) {
    Sensor().StopHotplug();
    std::lock_guard<std::mutex> lock(State().mutex);
    State().plug_and_play = nullptr;
    return 0;
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  State().plug_and_play = callback;
  State().plug_and_play_state = state;
  return 0;
}

// A reader that a "plug-at-count" step holds back arrives once the count is taken, so a
// list sized by this count no longer fits. Its notice comes later from the script's thread:
// the caller may be holding the lock that its plug-and-play callback takes.
FT_EXPORT int32_t FT_getNumDevices(int32_t* count) {
  if (count == nullptr) return dpfp::kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    *count = 0;
    for (const Reader& reader : State().readers) *count += reader.present ? 1 : 0;
  }
  if (const std::optional<Device> arrived = Sensor().ArriveAtCount()) {
    std::lock_guard<std::mutex> lock(State().mutex);
    AttachReader(*arrived);
  }
  return 0;
}

FT_EXPORT int32_t FT_getDeviceList(int32_t count, uint8_t* entries) {
  if (entries == nullptr || count < 0) return dpfp::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  int32_t written = 0;
  for (const Reader& reader : State().readers) {
    if (!reader.present) continue;
    if (written == count) return dpfp::kInvalidArgument;
    uint8_t* entry = entries + static_cast<size_t>(written) * dpfp::kListEntrySize;
    std::memset(entry, 0, dpfp::kListEntrySize);
    std::memcpy(entry + dpfp::kListKeyOffset, &reader.key, sizeof reader.key);
    ++written;
  }
  return written == count ? 0 : dpfp::kInvalidArgument;
}

FT_EXPORT int32_t FT_getDeviceInfo(uint32_t key_low, uint32_t key_high, uint8_t* info) {
  if (info == nullptr) return dpfp::kInvalidArgument;
  uint32_t size;
  std::memcpy(&size, info, sizeof size);
  if (size != dpfp::kInfoSize) return dpfp::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  const Reader* reader = FindReader(uint64_t{key_high} << 32 | key_low);
  if (reader == nullptr) return dpfp::kNoDevice;
  const size_t room = (dpfp::kInfoSize - dpfp::kInfoIdOffset) / sizeof(char16_t) - 1;
  const std::string& name = reader->device.name;
  for (size_t i = 0; i <= room; ++i) {
    const char16_t unit = i < name.size() && i < room ? static_cast<unsigned char>(name[i]) : 0;
    std::memcpy(info + dpfp::kInfoIdOffset + i * sizeof unit, &unit, sizeof unit);
  }
  return 0;
}

FT_EXPORT int32_t FT_createContext(void** context) {
  if (context == nullptr) return dpfp::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().initialized) return dpfp::kNoDevice;
  const intptr_t handle = State().next_context++;
  State().contexts[handle] = Context();
  *context = reinterpret_cast<void*>(handle);
  return 0;
}

FT_EXPORT int32_t FT_closeContext(void* context) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().contexts.erase(reinterpret_cast<intptr_t>(context)) == 1 ? 0 : dpfp::kNoDevice;
}

// Connecting arms the sensor: the capture steps play until the context disconnects.
FT_EXPORT int32_t FT_connectDevice(void* context, uint32_t key_low, uint32_t key_high, int32_t) {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    Context* found = FindContext(context);
    const uint64_t key = uint64_t{key_high} << 32 | key_low;
    if (found == nullptr || FindReader(key) == nullptr) return dpfp::kNoDevice;
    found->key = key;
    found->connected = true;
  }
  Steps().Clear();
  Sensor().Play([](const Step& step) { Steps().Push(step); });
  return 0;
}

FT_EXPORT int32_t FT_disconnectDevice(void* context) {
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  Context* found = FindContext(context);
  if (found == nullptr || !found->connected) return dpfp::kNoDevice;
  found->connected = false;
  return 0;
}

FT_EXPORT int32_t FT_getConnectedDeviceInfo(void* context, uint8_t* info) {
  if (info == nullptr) return dpfp::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  Context* found = FindContext(context);
  const Reader* reader = found == nullptr ? nullptr : FindReader(found->key);
  if (reader == nullptr || !found->connected) return dpfp::kNoDevice;
  std::memset(info, 0, dpfp::kConnectedSize);
  const uint32_t words[4] = {7, static_cast<uint32_t>(reader->device.width),
                             static_cast<uint32_t>(reader->device.height), 0};
  std::memcpy(info + dpfp::kConnectedLinkWordOffset, words, sizeof words);
  return 0;
}

FT_EXPORT int32_t FT_setupUIlink(void* context, const dpfp::UiLink* link, void* object) {
  if (link == nullptr) return dpfp::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  Context* found = FindContext(context);
  if (found == nullptr) return dpfp::kNoDevice;
  found->link = *link;
  found->object = object;
  return 0;
}

FT_EXPORT int32_t FT_flushFpImages(void* context) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return FindContext(context) != nullptr ? 0 : dpfp::kNoDevice;
}

FT_EXPORT int32_t FT_acquireImage(void* context, int32_t, int32_t size, uint8_t* work,
                                  int32_t* first, int32_t* second) {
  if (work == nullptr || first == nullptr || second == nullptr || size < 8) {
    return dpfp::kInvalidArgument;
  }
  for (;;) {
    dpfp::UiLink link;
    void* object;
    {
      std::lock_guard<std::mutex> lock(State().mutex);
      Context* found = FindContext(context);
      if (found == nullptr || !found->connected || found->link.status == nullptr) {
        return dpfp::kNoDevice;
      }
      link = found->link;
      object = found->object;
    }
    const std::optional<Step> step = Steps().Next(kStepWaitMs);
    if (!step || step->kind != Step::kFrame) {
      const int32_t status = step && step->kind == Step::kStatus ? step->number : kIdleStatus;
      if (link.status(&status, object) == 0) return dpfp::kStopped;
      continue;
    }
    const Frame& frame = step->frame;
    if (frame.Empty()) continue;
    if (frame.width != link.width || frame.height != link.height) return dpfp::kFrameSize;
    uint8_t* buffer = link.lock(&link, object);
    if (buffer == nullptr) return dpfp::kFrameSize;
    std::memcpy(buffer, frame.pixels.data(), frame.pixels.size());
    link.unlock(&link, object);
    std::lock_guard<std::mutex> lock(State().mutex);
    State().image = frame.pixels;
    const uint32_t record[2] = {kImageMagic, ++State().serial};
    std::memcpy(work, record, sizeof record);
    *first = 1;
    *second = 0;
    return 0;
  }
}

FT_EXPORT int32_t FT_getImagePixels(const uint8_t* work, int32_t count, uint8_t* target) {
  if (work == nullptr || target == nullptr || count < 0) return dpfp::kInvalidArgument;
  uint32_t record[2];
  std::memcpy(record, work, sizeof record);
  std::lock_guard<std::mutex> lock(State().mutex);
  if (record[0] != kImageMagic || record[1] != State().serial) return dpfp::kInvalidArgument;
  const size_t copied = std::min(static_cast<size_t>(count), State().image.size());
  std::memcpy(target, State().image.data(), copied);
  return 0;
}

// The library's other functions: present, and of no use to the module.
#define FT_OTHER(name)             \
  FT_EXPORT int32_t name() {       \
    return dpfp::kInvalidArgument; \
  }
FT_OTHER(FT_getSettings)
FT_OTHER(FT_setSecurityLevel)
FT_OTHER(FT_getSecurityLevel)
FT_OTHER(FT_startMonitoringDevice)
