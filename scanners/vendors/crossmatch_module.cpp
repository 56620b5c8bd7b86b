// The CrossMatch module: one reader through libUsb4xx.so. The capture thread polls still
// images in live mode and reports each one's coverage; a frame is delivered once the
// finger lies still (coverage changed by at most a point) and covers at least a tenth of
// the window (kCrossMatchPresence). The library reports readers plugged in and out
// through callbacks of its own.
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/usb4xx_api.h"
#include "scanners/vendors/presence_rules.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::crossmatch {
namespace {

constexpr const char* kScannerId = "CrossMatch";
constexpr uint32_t kErrorBlock = 0x80042400;
// What a call returns when its function is not bound (results above 0 are errors).
constexpr int32_t kMissing = 1;

// Every function of the library is checked for; USB_SetResetState alone may be missing.
constexpr VendorFunction::Need NeedOf(std::string_view name) {
  return name == "USB_SetResetState" ? VendorFunction::kOptional : VendorFunction::kRequired;
}
#define USB4XX_ENTRY(name) VendorFunction(#name, NeedOf(#name)),
constexpr VendorFunction kLibraryFunctions[] = {USB4XX_FUNCTIONS(USB4XX_ENTRY)};
#undef USB4XX_ENTRY

// The library's functions, each call under the binding's lock: the monitor's thread, the
// capture thread and the library's callbacks meet here.
class Usb4xxBinding {
 public:
  HResult Bind() {
    Unbind();
    if (!library_.Load("libUsb4xx.so")) return kVendorFunctionMissing;
    if (!ResolveFunctions(library_, kLibraryFunctions) || !ResolveFunctions(library_, functions_)) {
      Unbind();
      return kVendorFunctionMissing;
    }
    return kOk;
  }

  void Unbind() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearFunctions(functions_);
    library_.Unload();
  }

  int32_t Initialize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialize_ ? initialize_(0, 0, 0) : kMissing;
  }
  int32_t Uninitialize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uninitialize_ ? uninitialize_() : kMissing;
  }
  // Not under the binding's lock: the library waits here for a callback that runs now,
  // and callbacks may call the library.
  int32_t RegisterCallbacks(usb4xx::DeviceCallback arrival, usb4xx::DeviceCallback removal) {
    return register_ ? register_(arrival, removal) : kMissing;
  }
  int32_t SetLiveMode(int32_t on) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_mode_ ? live_mode_(on) : kMissing;
  }
  // Copies the still image (cropped when crop is given) out of the library's memory.
  int32_t StillImage(const int32_t* crop, std::vector<uint8_t>& bitmap) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t result;
    if (crop != nullptr) {
      result = cropped_still_ ? cropped_still_(crop[0], crop[1], crop[2], crop[3], &data, &size)
                              : kMissing;
    } else {
      result = still_ ? still_(&data, &size) : kMissing;
    }
    if (result == 0 && (data == nullptr || size < 0)) result = usb4xx::kInvalidArgument;
    if (result == 0) bitmap.assign(data, data + size);
    return result;
  }

 private:
  std::mutex mutex_;
  VendorLibrary library_;
  usb4xx::InitializeFn* initialize_ = nullptr;
  usb4xx::UninitializeFn* uninitialize_ = nullptr;
  usb4xx::RegisterCallbacksFn* register_ = nullptr;
  usb4xx::SetLiveModeFn* live_mode_ = nullptr;
  usb4xx::GetStillImageFn* still_ = nullptr;
  usb4xx::GetCroppedStillImageFn* cropped_still_ = nullptr;
  const VendorFunction functions_[6] = {
      {"USB_Initialize", initialize_},      {"USB_Uninitialize", uninitialize_},
      {"USB_RegisterCallbacks", register_}, {"USB_SetLiveMode", live_mode_},
      {"USB_GetStillImage", still_},        {"USB_GetCroppedStillImage", cropped_still_}};
};

class CsslImplCrossMatch : public CsslImpl {
 public:
  explicit CsslImplCrossMatch(Usb4xxBinding& binding)
      : CsslImpl(kCrossMatchPresence), binding_(binding) {}

  std::string GetId() const override { return kScannerId; }

  HResult GetParameter(int32_t id, int32_t* value) const override {
    if (id == kParamImageFormat && value != nullptr) {
      *value = 18;
      return kOk;
    }
    return CsslImpl::GetParameter(id, value);
  }

 protected:
  HResult Acquire() override { return AcquireBusyMarker(kScannerId); }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> CrossMatch Start Scanning ...\n");
    const int32_t live = binding_.SetLiveMode(1);
    if (live > 0) return VendorCode(kErrorBlock, live);
    int32_t result = 0;
    while (ShouldContinue()) {
      result = binding_.StillImage(nullptr, bitmap_);
      if (result > 0) break;
      BitmapView view;
      if (!ReadBitmap(bitmap_.data(), bitmap_.size(), view)) {
        result = usb4xx::kInvalidArgument;
        break;
      }
      Pass(view);
    }
    const int32_t stopped = binding_.SetLiveMode(0);
    Trace("-----> CrossMatch Stop Scanning ... 0x%lX\n",
          static_cast<unsigned long>(pthread_self()));
    if (result > 0) return VendorCode(kErrorBlock, result);
    return stopped > 0 ? VendorCode(kErrorBlock, stopped) : kOk;
  }

 private:
  void Pass(const BitmapView& view) {
    AllocateBuf(view.width, view.height);
    if (ReportFrame(Coverage(view.pixels, view.width, view.height)) != FrameUse::kTakeImage) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      if (ImageWidth() != view.width || ImageHeight() != view.height) return;
      CopyRowsReversed(view.pixels, view.width, view.height, CaptureBuffer());
    }
    FinishImage();
    ReportImageTaken();
  }

  Usb4xxBinding& binding_;
  std::vector<uint8_t> bitmap_;
};

class CrossMatchModule;
// The started module, for the library's plug-and-play callbacks (which carry no context).
std::mutex g_current_mutex;
CrossMatchModule* g_current = nullptr;

class CrossMatchModule : public CScannerModule {
 public:
  ~CrossMatchModule() override { Term(); }

  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (started_) return kOk;
    if (Failed(binding_.Bind())) return VendorCode(kErrorBlock, -1001);
    int32_t result = binding_.Initialize();
    if (result <= 0) {
      {
        std::lock_guard<std::mutex> lock(g_current_mutex);
        g_current = this;
      }
      result = binding_.RegisterCallbacks(&OnArrival, &OnRemoval);
      if (result > 0) {
        std::lock_guard<std::mutex> lock(g_current_mutex);
        g_current = nullptr;
      }
      if (result > 0) binding_.Uninitialize();
    }
    if (result > 0) {
      binding_.Unbind();
      return VendorCode(kErrorBlock, result);
    }
    started_ = true;
    return kOk;
  }

  HResult Term() override {
    if (!started_) return kOk;
    binding_.RegisterCallbacks(nullptr, nullptr);
    {
      std::lock_guard<std::mutex> lock(g_current_mutex);
      g_current = nullptr;
    }
    binding_.Uninitialize();
    binding_.Unbind();
    started_ = false;
    return kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplCrossMatch>(object, binding_);
  }

  HResult CountDevices(int32_t& count) override {
    count = started_ ? 1 : 0;
    return kOk;
  }

  bool ReportsChanges() const override { return true; }

  void SetMonitorSink(IMonitorSink* sink) override {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    sink_ = sink;
  }

 private:
  static void Post(int32_t change) {
    std::lock_guard<std::mutex> lock(g_current_mutex);
    if (g_current != nullptr && g_current->sink_ != nullptr) {
      g_current->sink_->PostChange(change, kScannerId);
    }
  }
  static void OnArrival() { Post(kScannerAdded); }
  static void OnRemoval() { Post(kScannerRemoved); }

  bool started_ = false;
  Usb4xxBinding binding_;
  IMonitorSink* sink_ = nullptr;  // under g_current_mutex
};

}  // namespace
}  // namespace dactyra::scanners::crossmatch

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeCrossMatchModule() {
  return std::make_unique<crossmatch::CrossMatchModule>();
}

}  // namespace dactyra::scanners
