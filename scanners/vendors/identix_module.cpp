// The Identix module: one reader through libdfr2090u.so. The capture thread polls frames
// straight into the capture buffer and reports each one's coverage; a frame is delivered
// once the finger lies still (coverage changed by at most three points since the previous
// frame, kIdentixPresence).
#include <pthread.h>

#include <memory>
#include <mutex>

#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/core/vendor_library.h"
#include "scanners/vendor_api/dfr2090u_api.h"
#include "scanners/vendors/presence_rules.h"
#include "scanners/vendors/vendor_steps.h"

namespace dactyra::scanners::identix {
namespace {

constexpr const char* kScannerId = "Identix";
constexpr uint32_t kErrorBlock = 0x80042500;
constexpr int16_t kMissing = 2;

class Dfr2090uBinding {
 public:
  HResult Bind() {
    Unbind();
    if (!library_.Load("libdfr2090u.so")) return kVendorFunctionMissing;
    if (!ResolveFunctions(library_, functions_)) {
      Unbind();
      return kVendorFunctionMissing;
    }
    return kOk;
  }
  void Unbind() {
    ClearFunctions(functions_);
    library_.Unload();
  }

  int16_t Init() { return init_ ? init_() : kMissing; }
  int16_t Done() { return done_ ? done_() : kMissing; }
  int16_t SetMode(int32_t mode) { return mode_ ? mode_(mode) : kMissing; }
  int16_t ImageDimensions(uint16_t& width, uint16_t& height) {
    return dimensions_ ? dimensions_(&width, &height) : kMissing;
  }
  int16_t CaptureFrame(uint8_t* buffer) { return capture_ ? capture_(0, buffer, 0) : kMissing; }

 private:
  VendorLibrary library_;
  dfr2090u::GetImageDimensionsFn* dimensions_ = nullptr;
  dfr2090u::GetResolutionFn* resolution_ = nullptr;
  dfr2090u::SetModeFn* mode_ = nullptr;
  dfr2090u::CaptureFrameFn* capture_ = nullptr;
  dfr2090u::InitFn* init_ = nullptr;
  dfr2090u::DoneFn* done_ = nullptr;
  const VendorFunction functions_[6] = {{"ItfGetImageDimensions", dimensions_},
                                        {"ItfGetResolution", resolution_},
                                        {"ItfSetMode", mode_},
                                        {"ItfCaptureFrame", capture_},
                                        {"ItfInit", init_},
                                        {"ItfDone", done_}};
};

class CsslImplIdentix : public CsslImpl {
 public:
  explicit CsslImplIdentix(Dfr2090uBinding& binding)
      : CsslImpl(kIdentixPresence), binding_(binding) {}

  std::string GetId() const override { return kScannerId; }

 protected:
  HResult Acquire() override { return AcquireBusyMarker(kScannerId); }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> Identix Start Scanning ...\n");
    const HResult result = Loop();
    Trace("-----> Identix Stop Scanning ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
    return result;
  }

 private:
  HResult Loop() {
    binding_.SetMode(1);
    uint16_t width = 0, height = 0;
    int16_t result = binding_.ImageDimensions(width, height);
    if (result == 0 &&
        (width == 0 || height == 0 || width > kMaxVendorSide || height > kMaxVendorSide)) {
      result = dfr2090u::kFrameSize;
    }
    while (result == 0 && ShouldContinue()) {
      // The size is recorded again for every frame: the previous image was cropped.
      AllocateBuf(width, height);
      int32_t coverage;
      {
        // The library writes the capture buffer: under the object's lock.
        std::lock_guard<std::mutex> lock(BufferLock());
        if (ImageWidth() != width || ImageHeight() != height) return kOutOfMemory;
        result = binding_.CaptureFrame(CaptureBuffer());
        if (result != 0) break;
        coverage = Coverage(CaptureBuffer(), width, height);
      }
      Pass(coverage, width, height);
    }
    return result == 0 ? kOk : VendorCode(kErrorBlock, result);
  }

  void Pass(int32_t coverage, int32_t width, int32_t height) {
    if (ReportFrame(coverage) != FrameUse::kTakeImage) return;
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      ReverseRowsInPlace(CaptureBuffer(), width, height);
    }
    FinishImage();
    ReportImageTaken();
  }

  Dfr2090uBinding& binding_;
};

class IdentixModule : public CScannerModule {
 public:
  ~IdentixModule() override { Term(); }

  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (started_) return kOk;
    if (Failed(binding_.Bind())) return VendorCode(kErrorBlock, -1001);
    if (binding_.Init() != 0) {
      binding_.Unbind();
      return -1;
    }
    started_ = true;
    return kOk;
  }

  HResult Term() override {
    if (!started_) return kOk;
    binding_.Done();
    binding_.Unbind();
    started_ = false;
    return kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplIdentix>(object, binding_);
  }

  HResult CountDevices(int32_t& count) override {
    count = started_ ? 1 : 0;
    return kOk;
  }

 private:
  bool started_ = false;
  Dfr2090uBinding binding_;
};

}  // namespace
}  // namespace dactyra::scanners::identix

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeIdentixModule() {
  return std::make_unique<identix::IdentixModule>();
}

}  // namespace dactyra::scanners
