// The ST module: one reader through libtci.so. The capture thread grabs frames until one
// shows a finger, then grabs an image with the library's best setting and delivers it.
#include <pthread.h>
#include <sched.h>

#include <memory>
#include <mutex>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/tci_api.h"
#include "scanners/vendors/presence_rules.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::st {
namespace {

constexpr const char* kScannerId = "ST";
constexpr uint32_t kErrorBlock = 0x80042B00;
constexpr int32_t kMissing = -1001;

// Every function of the library is checked for.
#define TCI_ENTRY(name) VendorFunction(#name),
constexpr VendorFunction kLibraryFunctions[] = {TCI_FUNCTIONS(TCI_ENTRY)};
#undef TCI_ENTRY

HResult StCode(int32_t result) {
  return static_cast<HResult>(kErrorBlock - static_cast<uint32_t>(result));
}

bool NoFinger(int32_t result) {
  return result == tci::kNoFinger || result == tci::kFingerLifted;
}

// The library's functions; the module lock (here, the binding's) is held around each call.
class TciBinding {
 public:
  HResult Bind() {
    Unbind();
    if (!library_.Load("libtci.so")) return kVendorFunctionMissing;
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

  int32_t ListReaders(int32_t& count) { return Call(list_, &count); }
  int32_t SelectReader(int32_t index) { return Call(select_, index); }
  int32_t Initialize() { return Call(initialize_, 0, 0); }
  int32_t Open(uint8_t* record) { return Call(open_, record); }
  int32_t Close() { return Call(close_); }
  int32_t Terminate() { return Call(terminate_); }
  int32_t SetWindow(int32_t width, int32_t height) {
    return Call(set_window_, 0, 0, width, height, 1, 1);
  }
  int32_t Grab(uint8_t* buffer, int32_t capacity) { return Call(grab_, buffer, capacity); }
  int32_t GetBestSetting() {
    int32_t setting = 0;
    return Call(best_, &setting);
  }
  int32_t GrabBestSetting(uint8_t* buffer, int32_t capacity) {
    return Call(grab_best_, buffer, capacity);
  }

 private:
  template <class Function, class... Arguments>
  int32_t Call(Function* function, Arguments... arguments) {
    std::lock_guard<std::mutex> lock(mutex_);
    return function != nullptr ? function(arguments...) : kMissing;
  }

  std::mutex mutex_;
  VendorLibrary library_;
  tci::InitializeFn* initialize_ = nullptr;
  tci::OpenFn* open_ = nullptr;
  tci::CloseFn* close_ = nullptr;
  tci::TerminateFn* terminate_ = nullptr;
  tci::SetWindowFn* set_window_ = nullptr;
  tci::GrabFn* grab_ = nullptr;
  tci::GrabFn* grab_best_ = nullptr;
  tci::GetBestSettFn* best_ = nullptr;
  tci::ListReadersFn* list_ = nullptr;
  tci::SelectReaderFn* select_ = nullptr;
  const VendorFunction functions_[10] = {{"STInitialize", initialize_},
                                         {"STOpen", open_},
                                         {"STClose", close_},
                                         {"STTerminate", terminate_},
                                         {"STSetWindow", set_window_},
                                         {"STGrab", grab_},
                                         {"STGrabBestSett", grab_best_},
                                         {"STGetBestSett", best_},
                                         {"STListReaders", list_},
                                         {"STSelectReader", select_}};
};

struct StDevice {
  TciBinding binding;
  int32_t readers = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class CsslImplST : public CsslImpl {
 public:
  explicit CsslImplST(StDevice& device) : CsslImpl(kStPresence), device_(device) {}
  ~CsslImplST() override {
    Trace("-----> CsslImplST::~CsslImplST() 0x%lX\n", reinterpret_cast<unsigned long>(this));
    EndCaptureThread();
  }

  std::string GetId() const override { return kScannerId; }

 protected:
  HResult Acquire() override { return AcquireBusyMarker(kScannerId); }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> ST Start Scanning ...\n");
    const int32_t result = Loop();
    Trace("-----> ST Stop Scanning ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
    return result == 0 ? kOk : StCode(result);
  }

 private:
  // Grabs into the capture buffer under the object's lock.
  int32_t GrabInto(bool best) {
    const int32_t width = device_.width, height = device_.height;
    AllocateBuf(width, height);  // again for every image: the previous one was cropped
    std::lock_guard<std::mutex> lock(BufferLock());
    if (ImageWidth() != width || ImageHeight() != height) return tci::kFrameSize;
    const int32_t capacity = width * height;
    return best ? device_.binding.GrabBestSetting(CaptureBuffer(), capacity)
                : device_.binding.Grab(CaptureBuffer(), capacity);
  }

  int32_t Loop() {
    ResetPresence();
    while (ShouldContinue()) {
      int32_t result = GrabInto(false);
      if (result != 0 && !NoFinger(result)) return result;
      if (ReportFrame(result == 0 ? kFingerSeen : kNoFingerSeen) != FrameUse::kTakeImage) {
        continue;
      }
      result = device_.binding.GetBestSetting();
      if (result == 0) result = GrabInto(true);
      if (NoFinger(result)) {
        ReportFrame(kNoFingerSeen);  // lifted while the best setting was sought
        continue;
      }
      ReportImageTaken(result == 0);
      if (result != 0) continue;
      Trace("\n-----> ST imageready\n");
      FinishImage();
      sched_yield();
    }
    return 0;
  }

  StDevice& device_;
};

class StModule : public CScannerModule {
 public:
  ~StModule() override { Term(); }

  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (started_) return kOk;
    if (Failed(device_.binding.Bind())) return StCode(kMissing);
    const int32_t result = Start();
    if (result != 0) {
      device_.binding.Unbind();
      device_.readers = 0;
      return StCode(result);
    }
    started_ = true;
    return kOk;
  }

  HResult Term() override {
    if (!started_) return kOk;
    if (device_.readers > 0) {
      device_.binding.Close();
      device_.binding.Terminate();
    }
    device_.binding.Unbind();
    device_.readers = 0;
    started_ = false;
    return kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplST>(object, device_);
  }

  HResult CountDevices(int32_t& count) override {
    count = started_ && device_.readers > 0 ? 1 : 0;
    return kOk;
  }

 private:
  int32_t Start() {
    TciBinding& binding = device_.binding;
    int32_t readers = 0;
    int32_t result = binding.ListReaders(readers);
    if (result != 0 || readers <= 0) return result;  // no reader: started without one
    if ((result = binding.SelectReader(0)) != 0) return result;
    if ((result = binding.Initialize()) != 0) return result;
    uint8_t record[tci::kDeviceRecordSize] = {};
    if ((result = binding.Open(record)) != 0) return result;
    const int32_t width = record[2] | (record[3] << 8), height = record[4] | (record[5] << 8);
    if (width <= 0 || height <= 0 || width > kMaxVendorSide || height > kMaxVendorSide) {
      result = tci::kFrameSize;
    } else {
      result = binding.SetWindow(width, height);
    }
    if (result != 0) {
      binding.Close();
      binding.Terminate();
      return result;
    }
    device_.readers = readers;
    device_.width = width;
    device_.height = height;
    return 0;
  }

  bool started_ = false;
  StDevice device_;
};

}  // namespace
}  // namespace dactyra::scanners::st

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeStModule() {
  return std::make_unique<st::StModule>();
}

}  // namespace dactyra::scanners
