// The U.are.U module: any number of readers through libdpFpFns.so, each with an id of its
// own ("UareU\" + the device's unique id). The library reports readers plugged in and out
// through a callback; a thread of the module's own turns those notices into changes for
// the monitor. Pixels arrive through the library's user-interface link straight into the
// capture buffer, under the object's lock; large 700 dpi images become 500 dpi.
#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/scanner_monitor.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/dpfpfns_api.h"
#include "scanners/vendors/resample_700.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::uareu {
namespace {

constexpr const char* kModuleName = "UareU";
constexpr uint32_t kErrorBlock = 0x80042F00;
constexpr int32_t kMissing = -1001;
constexpr int32_t kWorkSize = 360000;
constexpr size_t kIdLength = 42;      // "UareU\" and 36 characters
constexpr int32_t kMaxDevices = 256;  // the monitor lists no more
// Count-and-list rounds of one refresh at most: readers plugged in or out between the two
// calls change the count, and a count that never settles is a failure rather than a hang.
constexpr int32_t kListRounds = 4;

HResult MapResult(int32_t result) {
  if (result == 0) return kOk;
  if (result == kMissing) return kVendorLibraryUnusable;
  return VendorCode(kErrorBlock, result);
}

bool SameAscii(const std::string& a, const std::string& b) {
  return SameScannerId(a, b);
}

// "UareU" at the start, ASCII case ignored.
bool HasModulePrefix(const std::string& id) {
  return id.size() >= 5 && SameAscii(id.substr(0, 5), kModuleName);
}

uint32_t Word(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The UTF-16 text at the start of field (at most size bytes, zero-terminated) as UTF-8.
std::string Utf16Text(const uint8_t* field, size_t size) {
  std::string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit;
    std::memcpy(&unit, field + i, sizeof unit);
    if (unit == 0) break;
    uint32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
      char16_t low;
      std::memcpy(&low, field + i + 2, sizeof low);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
        i += 2;
      }
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

class DpfpBinding {
 public:
  bool Bind() {
    Unbind();
    if (!library_.Load("libdpFpFns.so")) return false;
    // One of the two version functions is enough.
    const bool complete = ResolveFunctions(library_, functions_) &&
                          (get_version_ != nullptr || get_version_info_ != nullptr);
    if (!complete) Unbind();
    return complete;
  }

  void Unbind() {
    ClearFunctions(functions_);
    library_.Unload();
  }

  // The version record's second word: 2 for a library that passes the caller's state to
  // the plug-and-play callback.
  int32_t Version() {
    uint8_t record[dpfp::kVersionInfoSize] = {};
    if (get_version_info_ != nullptr) {
      if (get_version_info_(record) != 0) return 1;
    } else if (get_version_ != nullptr) {
      uint8_t short_record[dpfp::kVersionSize] = {};
      if (get_version_(short_record) != 0) return 1;
      std::memcpy(record, short_record, 8);
      std::memcpy(record + 12, short_record + 8, 4);
    }
    return Word(record + 4) != 0 ? 2 : 1;
  }

  template <class Function, class... Arguments>
  static int32_t Call(Function* function, Arguments... arguments) {
    return function != nullptr ? function(arguments...) : kMissing;
  }

  dpfp::GetVersionFn* get_version_ = nullptr;
  dpfp::GetVersionFn* get_version_info_ = nullptr;
  dpfp::InitFn* init_ = nullptr;
  dpfp::TerminateFn* terminate_ = nullptr;
  dpfp::CreateContextFn* create_context_ = nullptr;
  dpfp::CloseContextFn* close_context_ = nullptr;
  dpfp::SetupPlugAndPlayMonitorFn* plug_and_play_ = nullptr;
  dpfp::SetupUiLinkFn* ui_link_ = nullptr;
  dpfp::GetNumDevicesFn* num_devices_ = nullptr;
  dpfp::GetDeviceListFn* device_list_ = nullptr;
  dpfp::GetConnectedDeviceInfoFn* connected_info_ = nullptr;
  dpfp::GetDeviceInfoFn* device_info_ = nullptr;
  dpfp::ConnectDeviceFn* connect_ = nullptr;
  dpfp::DisconnectDeviceFn* disconnect_ = nullptr;
  dpfp::FlushFpImagesFn* flush_ = nullptr;
  dpfp::AcquireImageFn* acquire_ = nullptr;
  dpfp::GetImagePixelsFn* image_pixels_ = nullptr;

 private:
  VendorLibrary library_;
  const VendorFunction functions_[21] = {
      {"FT_getVersion", get_version_, VendorFunction::kOptional},
      {"FT_getVersionInfo", get_version_info_, VendorFunction::kOptional},
      {"FT_getImagePixels", image_pixels_, VendorFunction::kOptional},
      {"FT_init", init_},
      {"FT_terminate", terminate_},
      {"FT_createContext", create_context_},
      {"FT_closeContext", close_context_},
      {"FT_getSettings"},
      {"FT_setupPlugAndPlayMonitor", plug_and_play_},
      {"FT_setupUIlink", ui_link_},
      {"FT_setSecurityLevel"},
      {"FT_getSecurityLevel"},
      {"FT_getNumDevices", num_devices_},
      {"FT_getDeviceList", device_list_},
      {"FT_getConnectedDeviceInfo", connected_info_},
      {"FT_getDeviceInfo", device_info_},
      {"FT_connectDevice", connect_},
      {"FT_disconnectDevice", disconnect_},
      {"FT_startMonitoringDevice"},
      {"FT_flushFpImages", flush_},
      {"FT_acquireImage", acquire_}};
};

using Notification = std::array<uint8_t, dpfp::kNotificationSize>;

// The per-process state: the binding, the device list and the plug-and-play thread.
class UareUDevices {
 public:
  ~UareUDevices() { Stop(); }

  DpfpBinding& Binding() { return binding_; }

  // Starts the library once; a library that cannot be bound leaves the module without
  // devices (result 0).
  int32_t Start() {
    std::lock_guard<std::mutex> start(start_mutex_);
    if (started_) return 0;
    if (!binding_.Bind()) return 0;
    const int32_t initialized = DpfpBinding::Call(binding_.init_);
    if (initialized != 0) {
      binding_.Unbind();
      return initialized;
    }
    if (binding_.Version() == 1) {
      Trace("-----> UareU library of version 1: no plug-and-play notices\n");
    } else {
      DpfpBinding::Call(binding_.plug_and_play_, &UareUDevices::OnPlugAndPlay,
                        static_cast<void*>(this));
    }
    started_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Refresh();
      stop_ = false;
    }
    thread_ = std::thread([this] { PlugAndPlayThread(); });
    return 0;
  }

  int32_t Stop() {
    std::lock_guard<std::mutex> start(start_mutex_);
    int32_t result = 0;
    if (started_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      changed_.notify_all();
      if (thread_.joinable()) thread_.join();
      DpfpBinding::Call(binding_.plug_and_play_, dpfp::PlugAndPlayCallback{nullptr},
                        static_cast<void*>(nullptr));
      result = DpfpBinding::Call(binding_.terminate_);
      Trace("-----> UareU LibTerminate()\n");
      binding_.Unbind();
      started_ = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
    ids_.clear();
    queue_.clear();
    return result;
  }

  void SetSink(IMonitorSink* sink) {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    sink_ = sink;
  }

  int32_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(keys_.size());
  }

  std::vector<std::string> Ids() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> ids;
    for (const std::string& text : ids_) ids.push_back(std::string(kModuleName) + "\\" + text);
    return ids;
  }

  // The key of the device with this id text (ASCII case ignored); false when unlisted.
  bool Find(const std::string& text, uint64_t& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < ids_.size(); ++i) {
      if (SameAscii(ids_[i], text)) {
        key = keys_[i];
        return true;
      }
    }
    return false;
  }

  bool First(uint64_t& key, std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keys_.empty()) return false;
    key = keys_.front();
    text = ids_.front();
    return true;
  }

  std::string TextOf(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return TextOfLocked(key);
  }

 private:
  static void OnPlugAndPlay(const uint8_t* notification, void* state) {
    if (notification == nullptr || state == nullptr) return;
    auto* self = static_cast<UareUDevices*>(state);
    Notification copy;
    std::memcpy(copy.data(), notification, copy.size());
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->queue_.push_back(copy);
    }
    self->changed_.notify_all();
  }

  std::string TextOfLocked(uint64_t key) const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return ids_[i];
    }
    return std::string();
  }

  // The library's count; 0 when it can not count or counts more than can be listed.
  int32_t LibraryCount() {
    int32_t count = 0;
    if (DpfpBinding::Call(binding_.num_devices_, &count) != 0) return 0;
    return count > 0 && count <= kMaxDevices ? count : 0;
  }

  // The library's list entries. A reader plugged in or out between the count and the list
  // makes the list refuse the count taken; the count is then taken again, so that such a
  // reader neither empties the list nor leaves the reader whose notice is being handled
  // without its id. A list that fails for an unchanged count, or whose count keeps
  // changing, is a failure (-1, no entries).
  int32_t ReadDeviceList(std::vector<uint8_t>& entries) {
    int32_t count = LibraryCount();
    for (int32_t round = 1; count > 0; ++round) {
      entries.assign(static_cast<size_t>(count) * dpfp::kListEntrySize, 0);
      if (DpfpBinding::Call(binding_.device_list_, count, entries.data()) == 0) return 0;
      entries.clear();
      const int32_t recount = LibraryCount();
      if (recount == count || round == kListRounds) return -1;
      count = recount;
    }
    return 0;
  }

  // Under mutex_.
  int32_t Refresh() {
    keys_.clear();
    ids_.clear();
    std::vector<uint8_t> entries;
    const int32_t result = ReadDeviceList(entries);
    const size_t count = entries.size() / dpfp::kListEntrySize;
    for (size_t i = 0; i < count; ++i) {
      uint64_t key;
      std::memcpy(&key, entries.data() + i * dpfp::kListEntrySize + dpfp::kListKeyOffset,
                  sizeof key);
      std::vector<uint8_t> info(dpfp::kInfoSize, 0);
      const uint32_t size = dpfp::kInfoSize;
      std::memcpy(info.data(), &size, sizeof size);
      std::memcpy(info.data() + dpfp::kInfoKeyOffset, &key, sizeof key);
      std::string text;
      if (DpfpBinding::Call(binding_.device_info_, static_cast<uint32_t>(key),
                            static_cast<uint32_t>(key >> 32), info.data()) == 0) {
        text = Utf16Text(info.data() + dpfp::kInfoIdOffset, dpfp::kInfoSize - dpfp::kInfoIdOffset);
        if (!text.empty() && text.front() == '{') text = text.substr(1, text.size() - 2);
      }
      keys_.push_back(key);
      ids_.push_back(text);
    }
    return result;
  }

  void PlugAndPlayThread() {
    Trace("-----> UareU Start Monitor thread ...\n");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      while (!queue_.empty() && !stop_) {
        const Notification notice = queue_.front();
        queue_.pop_front();
        const uint32_t kind = Word(notice.data());
        uint64_t key;
        std::memcpy(&key, notice.data() + dpfp::kNotificationKeyOffset, sizeof key);
        if (kind == 0) Refresh();
        const std::string id = std::string(kModuleName) + "\\" + TextOfLocked(key);
        if (kind != 0) Refresh();
        lock.unlock();
        {
          std::lock_guard<std::mutex> sink_lock(sink_mutex_);
          if (sink_ != nullptr) sink_->PostChange(kind == 0 ? kScannerAdded : kScannerRemoved, id);
        }
        lock.lock();
      }
    }
    lock.unlock();
    Trace("-----> UareU Stop Monitor ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
  }

  DpfpBinding binding_;
  std::mutex start_mutex_;
  bool started_ = false;  // under start_mutex_
  std::mutex mutex_;      // the list, the queue and the stop flag
  std::condition_variable changed_;
  std::vector<uint64_t> keys_;
  std::vector<std::string> ids_;
  std::deque<Notification> queue_;
  bool stop_ = false;
  std::thread thread_;
  std::mutex sink_mutex_;
  IMonitorSink* sink_ = nullptr;
};

class CsslImplUareU : public CsslImpl {
 public:
  explicit CsslImplUareU(UareUDevices& devices) : devices_(devices) {}

  // The device's id text, without the module's prefix.
  std::string GetId() const override { return text_; }

  HResult Open(const std::string& id) override {
    const std::string text = HasModulePrefix(id) ? id.substr(std::min<size_t>(6, id.size())) : id;
    uint64_t key = 0;
    if (!devices_.Find(text, key)) return kUnknownScannerId;
    if (key != key_) {
      StopCapturing();
      key_ = key;
      text_ = devices_.TextOf(key);
    }
    return kOk;
  }

 protected:
  HResult Acquire() override {
    if (key_ == 0 && !devices_.First(key_, text_)) return kNoScanner;
    const HResult marker = AcquireBusyMarker(text_);
    if (Failed(marker)) return marker;
    if (context_.load() != nullptr) return kOk;
    DpfpBinding& binding = devices_.Binding();
    void* context = nullptr;
    int32_t result = DpfpBinding::Call(binding.create_context_, &context);
    if (result != 0) return MapResult(result);
    result = DpfpBinding::Call(binding.connect_, context, static_cast<uint32_t>(key_),
                               static_cast<uint32_t>(key_ >> 32), 2);
    if (result != 0) {
      DpfpBinding::Call(binding.close_context_, context);
      return MapResult(result);
    }
    uint8_t info[dpfp::kConnectedSize] = {};
    result = DpfpBinding::Call(binding.connected_info_, context, info);
    int32_t width = 0, height = 0;
    if (result == 0) {
      const bool upright = Word(info + dpfp::kConnectedOrientationOffset) == 0;
      const int32_t first = static_cast<int32_t>(Word(info + dpfp::kConnectedFirstSideOffset));
      const int32_t second = static_cast<int32_t>(Word(info + dpfp::kConnectedSecondSideOffset));
      width = upright ? first : second;
      height = upright ? second : first;
      if (width <= 0 || height <= 0 || width > kMaxVendorSide || height > kMaxVendorSide) {
        result = dpfp::kFrameSize;
      }
    }
    if (result == 0) {
      AllocateBuf(width, height);
      link_ = dpfp::UiLink{&CsslImplUareU::OnStatus,
                           &CsslImplUareU::OnLockBuffer,
                           &CsslImplUareU::OnUnlockBuffer,
                           width,
                           height,
                           0,
                           static_cast<int32_t>(Word(info + dpfp::kConnectedLinkWordOffset)),
                           200,
                           0};
      result = DpfpBinding::Call(binding.ui_link_, context, &link_, static_cast<void*>(this));
    }
    if (result != 0) {
      DpfpBinding::Call(binding.disconnect_, context);
      DpfpBinding::Call(binding.close_context_, context);
      return MapResult(result);
    }
    context_ = context;
    return kOk;
  }

  HResult Release() override {
    void* context = context_.exchange(nullptr);
    if (context == nullptr) return kOk;
    DpfpBinding& binding = devices_.Binding();
    const dpfp::UiLink none{};
    DpfpBinding::Call(binding.ui_link_, context, &none, static_cast<void*>(this));
    DpfpBinding::Call(binding.disconnect_, context);
    return MapResult(DpfpBinding::Call(binding.close_context_, context));
  }

  HResult CaptureLoop() override {
    DpfpBinding& binding = devices_.Binding();
    std::vector<uint8_t> work(kWorkSize);
    std::vector<uint8_t> converted;
    while (ShouldContinue()) {
      void* context = context_.load();
      DpfpBinding::Call(binding.flush_, context);
      int32_t first = 0, second = 0;
      int32_t result =
          DpfpBinding::Call(binding.acquire_, context, 0, kWorkSize, work.data(), &first, &second);
      const int32_t width = link_.width, height = link_.height;
      const bool large = binding.image_pixels_ != nullptr && width >= 500;
      if (result == 0 && large) {
        std::lock_guard<std::mutex> lock(BufferLock());
        const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (CaptureCapacity() < samples) break;
        std::memset(CaptureBuffer(), 0, samples);
        result = binding.image_pixels_(work.data(), width * height, CaptureBuffer());
      }
      if (result != 0 || !ShouldContinue()) break;
      if (large) {
        int32_t out_width = 0, out_height = 0;
        {
          std::lock_guard<std::mutex> lock(BufferLock());
          ConvertLargeImage(CaptureBuffer(), width, height, converted, out_width, out_height);
          if (!converted.empty()) std::memcpy(CaptureBuffer(), converted.data(), converted.size());
        }
        AllocateBuf(out_width, out_height);  // smaller: records the size only
      } else {
        AllocateBuf(width, height);
      }
      FinishImage();
      AllocateBuf(width, height);
    }
    return kOk;
  }

 private:
  static int32_t OnStatus(const int32_t* status, void* object) {
    auto* self = static_cast<CsslImplUareU*>(object);
    if (self == nullptr || status == nullptr || !self->ShouldContinue()) return 0;
    static const int32_t kEvents[] = {kEventArmed, kEventTakingImage, kEventFingerPlaced,
                                      kEventFingerRemoved};
    if (*status >= 0 && *status <= 3) {
      self->RaiseEvent(kEvents[*status]);
    } else if (*status == 8) {
      self->RaiseEvent(kEventDeviceStatus);
    }
    return 1;
  }

  // The library writes the pixels between these two calls, on one thread.
  static uint8_t* OnLockBuffer(const dpfp::UiLink* link, void* object) {
    auto* self = static_cast<CsslImplUareU*>(object);
    if (self == nullptr || link == nullptr) return nullptr;
    self->BufferLock().lock();
    const size_t samples = static_cast<size_t>(link->width) * static_cast<size_t>(link->height);
    if (link->width <= 0 || link->height <= 0 || self->CaptureCapacity() < samples) {
      self->BufferLock().unlock();
      return nullptr;
    }
    return self->CaptureBuffer();
  }

  static int32_t OnUnlockBuffer(const dpfp::UiLink*, void* object) {
    static_cast<CsslImplUareU*>(object)->BufferLock().unlock();
    return 0;
  }

  UareUDevices& devices_;
  uint64_t key_ = 0;
  std::string text_;
  // Read by the capture thread; a stop from inside a client callback releases it while the
  // thread still runs (the library then refuses the closed context).
  std::atomic<void*> context_{nullptr};
  dpfp::UiLink link_{};
};

class UareUModule : public CScannerModule {
 public:
  std::string Name() const override { return kModuleName; }

  HResult Init() override { return MapResult(devices_.Start()); }
  HResult Term() override { return MapResult(devices_.Stop()); }

  HResult OwnsId(const std::string& id) const override {
    return id.size() == kIdLength && HasModulePrefix(id) && id[5] == '\\' ? kOk : kFail;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    devices_.Start();
    return MakeScannerObject<CsslImplUareU>(object, devices_);
  }

  HResult CountDevices(int32_t& count) override {
    count = devices_.Count();
    return kOk;
  }

  HResult Enumerate(int32_t capacity, std::vector<std::string>& ids) override {
    std::vector<std::string> mine = devices_.Ids();
    if (static_cast<int32_t>(mine.size()) > capacity) return kInvalidArgument;
    ids.insert(ids.end(), mine.begin(), mine.end());
    return kOk;
  }

  bool ReportsChanges() const override { return true; }

  void SetMonitorSink(IMonitorSink* sink) override {
    devices_.SetSink(sink);
    if (sink != nullptr) devices_.Start();
  }

 private:
  UareUDevices devices_;
};

}  // namespace
}  // namespace dactyra::scanners::uareu

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeUareUModule() {
  return std::make_unique<uareu::UareUModule>();
}

}  // namespace dactyra::scanners
