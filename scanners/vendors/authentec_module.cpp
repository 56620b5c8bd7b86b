// The Authentec module: one sensor through libFLRpc.so. The capture thread polls finger
// presence, takes the current image while a finger is down, judges it with the module's
// own quality test and delivers the library's resampled image; with one image per touch a
// rejected image is taken again on the next pass.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "scanners/core/crop_borders.h"
#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/flrpc_api.h"
#include "scanners/vendors/authentec_quality.h"
#include "scanners/vendors/presence_rules.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::authentec {
namespace {

constexpr const char* kScannerId = "Authentec";
constexpr uint32_t kErrorBlock = 0x80042400;
constexpr int16_t kMissing = -1001;
constexpr int32_t kParamMinContrast = 103;
constexpr int32_t kParamMaxBackground = 104;

HResult AuthentecCode(int32_t result) {
  return static_cast<HResult>(kErrorBlock - static_cast<uint32_t>(result));
}

// The library's functions, every call under the binding's lock: the monitor's thread
// asks for the version while the capture thread takes images.
class FlrpcBinding {
 public:
  HResult Bind() {
    Unbind();
    if (!library_.Load("libFLRpc.so")) return kVendorLibraryUnusable;
    if (!ResolveFunctions(library_, functions_)) {
      Unbind();
      return kVendorLibraryUnusable;
    }
    return kOk;
  }
  void Unbind() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearFunctions(functions_);
    library_.Unload();
  }

  void* Init() {
    std::lock_guard<std::mutex> lock(mutex_);
    return init_ ? init_(0) : nullptr;
  }
  int16_t Close(void* handle) { return Call(close_, handle); }
  // True when a sensor answers.
  bool SensorPresent() {
    char texts[3][flrpc::kVersionTextSize] = {};
    if (Call(version_, texts[0], texts[1], texts[2]) != 0) return false;
    texts[0][flrpc::kVersionTextSize - 1] = '\0';
    return std::strcmp(texts[0], flrpc::kNoSensor) != 0;
  }
  int16_t OpenStream(void* handle) { return Call(open_stream_, handle, 0); }
  int16_t CloseStream(void* handle) { return Call(close_stream_, handle); }
  uint8_t* AllocBitmap(int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return alloc_bitmap_ ? alloc_bitmap_(kind) : nullptr;
  }
  bool FingerPresent() {
    uint8_t state[flrpc::kImageStateSize] = {};
    if (Call(image_state_, 0, state) < 0) return false;
    const uint16_t word = static_cast<uint16_t>(state[2] | (state[3] << 8));
    return (word & flrpc::kPresenceBits) != 0;
  }
  void* CurrentImage(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_image_ ? current_image_(handle, 0, 0) : nullptr;
  }
  int16_t Resample(const void* image, uint8_t* resampled) {
    return Call(resample_, image, flrpc::kConvertCurrent, resampled);
  }
  void Convert(uint8_t* bitmap, const void* image, int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (convert_ != nullptr) convert_(bitmap, image, kind);
  }
  int16_t ReleaseImage(void* handle, void* image) { return Call(release_image_, handle, image); }

 private:
  template <class Function, class... Arguments>
  int16_t Call(Function* function, Arguments... arguments) {
    std::lock_guard<std::mutex> lock(mutex_);
    return function != nullptr ? function(arguments...) : kMissing;
  }

  std::mutex mutex_;
  VendorLibrary library_;
  flrpc::InitFn* init_ = nullptr;
  flrpc::CloseFn* close_ = nullptr;
  flrpc::GetVersionFn* version_ = nullptr;
  flrpc::OpenStreamFn* open_stream_ = nullptr;
  flrpc::CloseStreamFn* close_stream_ = nullptr;
  flrpc::AllocOsBitmapFn* alloc_bitmap_ = nullptr;
  flrpc::GetImageStateFn* image_state_ = nullptr;
  flrpc::GetCurrentImageFn* current_image_ = nullptr;
  flrpc::Resample200Fn* resample_ = nullptr;
  flrpc::ConvertRawImageToOsBmpFn* convert_ = nullptr;
  flrpc::ReleaseImageFn* release_image_ = nullptr;
  const VendorFunction functions_[11] = {{"FingerLocInit", init_},
                                         {"FingerLocClose", close_},
                                         {"FingerLocGetVersion", version_},
                                         {"FingerLocOpenStream", open_stream_},
                                         {"FingerLocCloseStream", close_stream_},
                                         {"FingerLocAllocOSBitmap", alloc_bitmap_},
                                         {"FingerLocGetImageState", image_state_},
                                         {"FingerLocGetCurrentImage", current_image_},
                                         {"FingerLocResample200", resample_},
                                         {"FingerLocConvertRawImageToOSBmp", convert_},
                                         {"FingerLocReleaseImage", release_image_}};
};

// The sensor opened through the library, and the two bitmaps made for it once per start
// (the library frees them when it closes).
struct AuthentecDevice {
  FlrpcBinding binding;
  void* handle = nullptr;
  uint8_t* current_bitmap = nullptr;
  uint8_t* resampled_bitmap = nullptr;
};

// A bitmap the library filled: its size checked against what the library promises.
bool ReadLibraryBitmap(const uint8_t* bitmap, BitmapView& view) {
  if (bitmap == nullptr) return false;
  const size_t most =
      kBitmapPixelsOffset + static_cast<size_t>(flrpc::kMaxBitmapSide) * flrpc::kMaxBitmapSide;
  return ReadBitmap(bitmap, most, view) && view.width <= flrpc::kMaxBitmapSide &&
         view.height <= flrpc::kMaxBitmapSide;
}

class CsslImplAuthentec : public CsslImpl {
 public:
  explicit CsslImplAuthentec(AuthentecDevice& device)
      : CsslImpl(kAuthentecPresence), device_(device) {}
  ~CsslImplAuthentec() override { Trace("-----> Authentec ~~~\n"); }

  std::string GetId() const override { return kScannerId; }

  HResult GetParameter(int32_t id, int32_t* value) const override {
    if (value == nullptr) return kInvalidArgument;
    switch (id) {
      case kParamImageFormat:
        *value = 4;
        return kOk;
      case kParamMinContrast:
        *value = min_contrast_.load();
        return kOk;
      case kParamMaxBackground:
        *value = max_background_.load();
        return kOk;
      default:
        return CsslImpl::GetParameter(id, value);
    }
  }

  // Parameter 104, a percentage, is set in whole percents here.
  HResult SetParameter(int32_t id, int32_t value) override {
    if (id == kParamMinContrast) {
      min_contrast_.store(value);
      return kOk;
    }
    if (id == kParamMaxBackground) {
      max_background_.store(value);
      return kOk;
    }
    return CsslImpl::SetParameter(id, value);
  }

 protected:
  HResult Acquire() override {
    const HResult marker = AcquireBusyMarker(kScannerId);
    if (Failed(marker)) return marker;
    const int16_t opened = device_.binding.OpenStream(device_.handle);
    return opened < 0 ? AuthentecCode(opened) : kOk;
  }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> Authentec Start Scanning ...\n");
    ResetPresence();
    if (device_.current_bitmap != nullptr && device_.resampled_bitmap != nullptr) {
      while (ShouldContinue() && Pass()) {
      }
    }
    const int16_t closed = device_.binding.CloseStream(device_.handle);
    Trace("-----> Authentec Stop Scanning ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
    return closed < 0 ? AuthentecCode(closed) : kOk;
  }

 private:
  // One pass; false once a stop was asked for while waiting.
  bool Pass() {
    FlrpcBinding& binding = device_.binding;
    switch (ReportFrame(binding.FingerPresent() ? kFingerSeen : kNoFingerSeen)) {
      case FrameUse::kNoFinger:
        return SleepUnlessStopped(250);
      case FrameUse::kNoImage:
        return SleepUnlessStopped(100);
      case FrameUse::kTakeImage:
        break;
    }
    void* image = binding.CurrentImage(device_.handle);
    bool rejected = true;
    if (image != nullptr) {
      uint8_t resampled[flrpc::kResampledSize] = {};
      binding.Resample(image, resampled);
      rejected = JudgeCurrentImage(image);
      RaiseEvent(kEventTakingImage);
      DeliverResampled(resampled);
    }
    // A rejected image is delivered all the same, and taken again on the next pass.
    ReportImageTaken(!rejected);
    binding.ReleaseImage(device_.handle, image);
    return true;
  }

  // Puts the current image into the capture buffer (under the object's lock), crops it and
  // runs the quality test on it; true when the test rejects it.
  bool JudgeCurrentImage(const void* image) {
    device_.binding.Convert(device_.current_bitmap, image, flrpc::kConvertCurrent);
    BitmapView view;
    if (!ReadLibraryBitmap(device_.current_bitmap, view)) return true;
    AllocateBuf(view.width, view.height);
    GreyImage cropped;
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      if (ImageWidth() != view.width || ImageHeight() != view.height) return true;
      CopyRowsReversed(view.pixels, view.width, view.height, CaptureBuffer());
      int32_t width = view.width, height = view.height;
      CropBorders(width, height, CaptureBuffer());
      cropped = MakeGreyImage(CaptureBuffer(), width, height);
    }
    return QualityRejects(std::move(cropped), min_contrast_.load(),
                          static_cast<double>(max_background_.load()));
  }

  void DeliverResampled(const uint8_t* resampled) {
    device_.binding.Convert(device_.resampled_bitmap, resampled, flrpc::kConvertResampled);
    BitmapView view;
    if (!ReadLibraryBitmap(device_.resampled_bitmap, view)) return;
    AllocateBuf(view.width, view.height);
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      if (ImageWidth() != view.width || ImageHeight() != view.height) return;
      CopyRowsReversed(view.pixels, view.width, view.height, CaptureBuffer());
    }
    FinishImage();
  }

  AuthentecDevice& device_;
  std::atomic<int32_t> min_contrast_{20};
  std::atomic<int32_t> max_background_{55};
};

class AuthentecModule : public CScannerModule {
 public:
  ~AuthentecModule() override { Term(); }

  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (device_.handle != nullptr) return kOk;
    if (Failed(device_.binding.Bind())) return kVendorLibraryUnusable;
    device_.handle = device_.binding.Init();
    if (device_.handle == nullptr) {
      device_.binding.Unbind();
      return kVendorLibraryUnusable;
    }
    // Made once for the life of the start and reused by every capture.
    device_.current_bitmap = device_.binding.AllocBitmap(flrpc::kCurrentBitmap);
    device_.resampled_bitmap = device_.binding.AllocBitmap(flrpc::kResampledBitmap);
    return kOk;
  }

  HResult Term() override {
    if (device_.handle == nullptr) return kOk;
    const int16_t closed = device_.binding.Close(device_.handle);
    device_.handle = nullptr;
    device_.current_bitmap = device_.resampled_bitmap = nullptr;
    device_.binding.Unbind();
    return closed < 0 ? AuthentecCode(closed) : kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplAuthentec>(object, device_);
  }

  HResult CountDevices(int32_t& count) override {
    count = device_.binding.SensorPresent() ? 1 : 0;
    return kOk;
  }

 private:
  AuthentecDevice device_;
};

}  // namespace
}  // namespace dactyra::scanners::authentec

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeAuthentecModule() {
  return std::make_unique<authentec::AuthentecModule>();
}

}  // namespace dactyra::scanners
