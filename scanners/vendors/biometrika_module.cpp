// The Biometrika module: one reader through libfx3scan.so and libfx3.so. The library
// hands the frames of an acquisition to a callback; the first frame of a touch is turned
// into the library's full image and delivered.
#include <pthread.h>

#include <memory>
#include <mutex>
#include <vector>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/fx3_api.h"
#include "scanners/vendors/presence_rules.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::biometrika {
namespace {

constexpr const char* kScannerId = "Biometrika";
constexpr uint32_t kErrorBlock = 0x80042200;
constexpr int32_t kMissing = -1001;

// Every function of the library is checked for.
#define FX3_ENTRY(name) VendorFunction(#name),
constexpr VendorFunction kLibraryFunctions[] = {FX3_FUNCTIONS(FX3_ENTRY)};
#undef FX3_ENTRY

// The library's functions, each call under the binding's lock (the monitor's thread asks
// for the configuration while the capture thread converts frames).
class Fx3Binding {
 public:
  HResult Bind() {
    Unbind();
    if (!engine_.Load("libfx3scan.so") || !library_.Load("libfx3.so")) {
      Unbind();
      return kVendorFunctionMissing;
    }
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
    engine_.Unload();
  }

  int32_t Init() {
    std::lock_guard<std::mutex> lock(mutex_);
    return init_ ? init_() : kMissing;
  }
  int32_t End() {
    std::lock_guard<std::mutex> lock(mutex_);
    return end_ ? end_() : kMissing;
  }
  int32_t GetConfig(uint8_t config[4]) {
    std::lock_guard<std::mutex> lock(mutex_);
    return get_config_ ? get_config_(&config[0], &config[1], &config[2], &config[3]) : kMissing;
  }
  int32_t SetConfig(const uint8_t config[4]) {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_config_ ? set_config_(config[0], config[1], config[2], config[3]) : kMissing;
  }
  // Not under the binding's lock: it runs for the whole capture, and the frame callback
  // calls the library from inside it.
  int32_t AcquireOffLine(fx3::FrameCallback callback) {
    int32_t mode = 0;
    return acquire_ ? acquire_(&mode, callback) : kMissing;
  }
  int32_t LoadFromMemory(const uint8_t* pixels, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t result = 0;
    return load_ ? load_(pixels, width, height, &result) : kMissing;
  }
  int32_t SaveFullImage(uint8_t* buffer, int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    return save_full_ ? save_full_(buffer, &width, &height) : kMissing;
  }

 private:
  std::mutex mutex_;
  VendorLibrary engine_;
  VendorLibrary library_;
  fx3::InitFn* init_ = nullptr;
  fx3::EndFn* end_ = nullptr;
  fx3::GetConfigFn* get_config_ = nullptr;
  fx3::SetConfigFn* set_config_ = nullptr;
  fx3::AcquireOffLineFn* acquire_ = nullptr;
  fx3::LoadFromMemoryFn* load_ = nullptr;
  fx3::SaveFullImageToMemoryFn* save_full_ = nullptr;
  const VendorFunction functions_[7] = {{"FX3_Init", init_},
                                        {"FX3_End", end_},
                                        {"FX3_FX_GetConfig", get_config_},
                                        {"FX3_FX_SetConfig", set_config_},
                                        {"FX3_CallBackAcquireFingerprintOffLine", acquire_},
                                        {"FX3_LoadFingerprintFromMemory", load_},
                                        {"FX3_SaveFingerprintFullImageToMemory", save_full_}};
};

class CsslImplBiometrika;
// The module's scanner object, for the frame callback (which carries no context) and for
// the device count while it captures.
std::mutex g_object_mutex;
CsslImplBiometrika* g_object = nullptr;

class CsslImplBiometrika : public CsslImpl {
 public:
  explicit CsslImplBiometrika(Fx3Binding& binding)
      : CsslImpl(kBiometrikaPresence), binding_(binding) {
    std::lock_guard<std::mutex> lock(g_object_mutex);
    g_object = this;
  }
  ~CsslImplBiometrika() override {
    std::lock_guard<std::mutex> lock(g_object_mutex);
    if (g_object == this) g_object = nullptr;
  }

  std::string GetId() const override { return kScannerId; }

 protected:
  HResult Acquire() override { return AcquireBusyMarker(kScannerId); }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> Biometrika Start Scanning ...\n");
    // Room for the largest full image the library writes, not only for the usual
    // 300 × 600 samples.
    AllocateBuf(fx3::kMaxFullImageWidth, fx3::kMaxFullImageHeight);
    uint8_t config[4] = {};
    int32_t result = binding_.GetConfig(config);
    if (result == 0) {
      config[0] = 1;
      result = binding_.SetConfig(config);
    }
    if (result != 0) {
      RaiseError(VendorCode(kErrorBlock, result));
    } else {
      ResetPresence();
      RaiseEvent(kEventArmed);
      result = binding_.AcquireOffLine(&CsslImplBiometrika::OnFrame);
      if (result != 0) RaiseError(VendorCode(kErrorBlock, result));
    }
    Trace("-----> Biometrika Stop Scanning ... 0x%lX\n",
          static_cast<unsigned long>(pthread_self()));
    return result == 0 ? kOk : VendorCode(kErrorBlock, result);
  }

 private:
  static int32_t OnFrame(int32_t presence, int32_t, const uint8_t* pixels, int32_t width,
                         int32_t height) {
    CsslImplBiometrika* self;
    {
      std::lock_guard<std::mutex> lock(g_object_mutex);
      self = g_object;
    }
    if (self == nullptr) return 1;
    return self->Frame(presence, pixels, width, height);
  }

  int32_t Frame(int32_t presence, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!ShouldContinue()) return 1;
    if (ReportFrame(presence) == FrameUse::kTakeImage) {
      TakeImage(pixels, width, height);
      // The frame the finger is first seen on is the touch's one, converted or not.
      ReportImageTaken();
    }
    return 0;
  }

  void TakeImage(const uint8_t* pixels, int32_t width, int32_t height) {
    RaiseEvent(kEventTakingImage);
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxVendorSide ||
        height > kMaxVendorSide) {
      return;
    }
    work_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    CopyRowsReversed(pixels, width, height, work_.data());
    int32_t result = binding_.LoadFromMemory(work_.data(), width, height);
    if (result != 0) {
      RaiseError(VendorCode(kErrorBlock, result));
      return;
    }
    AllocateBuf(fx3::kMaxFullImageWidth, fx3::kMaxFullImageHeight);
    int32_t full_width = 0, full_height = 0;
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      const size_t room = static_cast<size_t>(fx3::kMaxFullImageWidth) * fx3::kMaxFullImageHeight;
      if (CaptureCapacity() < room) return;  // the buffer could not grow
      result = binding_.SaveFullImage(CaptureBuffer(), full_width, full_height);
    }
    if (result == 0 &&
        (full_width <= 0 || full_height <= 0 || full_width > fx3::kMaxFullImageWidth ||
         full_height > fx3::kMaxFullImageHeight)) {
      result = fx3::kTooLarge;
    }
    if (result != 0) {
      RaiseError(VendorCode(kErrorBlock, result));
      return;
    }
    AllocateBuf(full_width, full_height);  // within the capacity: records the size only
    FinishImage();
  }

  Fx3Binding& binding_;
  std::vector<uint8_t> work_;  // capture thread only
};

class BiometrikaModule : public CScannerModule {
 public:
  ~BiometrikaModule() override { Term(); }

  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (started_) return kOk;
    if (Failed(binding_.Bind())) return kVendorLibraryUnusable;
    const int32_t result = binding_.Init();
    if (result != 0) {
      binding_.Unbind();
      return VendorCode(kErrorBlock, result);
    }
    started_ = true;
    return kOk;
  }

  HResult Term() override {
    if (!started_) return kOk;
    binding_.End();
    binding_.Unbind();
    started_ = false;
    return kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplBiometrika>(object, binding_);
  }

  HResult CountDevices(int32_t& count) override {
    {
      std::lock_guard<std::mutex> lock(g_object_mutex);
      if (g_object != nullptr && g_object->IsCapturing()) {
        count = 1;
        return kOk;
      }
    }
    uint8_t config[4] = {};
    count = binding_.GetConfig(config) == 0 ? 1 : 0;
    return kOk;
  }

 private:
  bool started_ = false;
  Fx3Binding binding_;
};

}  // namespace
}  // namespace dactyra::scanners::biometrika

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeBiometrikaModule() {
  return std::make_unique<biometrika::BiometrikaModule>();
}

}  // namespace dactyra::scanners
