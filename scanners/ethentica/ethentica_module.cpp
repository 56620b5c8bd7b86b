// The Ethentica module: one sensor through the vendor's kit. The kit calls back from a
// thread of its own on finger events; each placing of the finger yields at most one image,
// flipped and resampled from 403 to 500 dpi.
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "scanners/core/module_factories.h"
#include "scanners/core/runtime_lock.h"
#include "scanners/core/scanner_module.h"
#include "scanners/core/trace.h"
#include "scanners/ethentica/ethentica_kit.h"
#include "scanners/ethentica/resample_403.h"

namespace dactyra::scanners::ethentica {
namespace {

constexpr const char* kScannerId = "Ethentica";
// Only the first running program uses the sensor.
constexpr const char* kInstanceMarker = "B17A7196-F84E-4948-A441-6620BEBB904C";
constexpr uint32_t kErrorBlock = 0x80042800;

class CsslImplEthentica : public CsslImpl {
 public:
  explicit CsslImplEthentica(EthenticaDevice& device) : device_(device) {}

  std::string GetId() const override { return kScannerId; }

 protected:
  HResult Acquire() override { return AcquireBusyMarker(kScannerId); }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> Ethentica Start Scanning ...\n");
    AllocateBuf(ResampledSize(device_.RawWidth()), ResampledSize(device_.RawHeight()));
    FpmKit& kit = device_.Kit();
    kit.SetCallbackFunc(device_.Handle(), &CsslImplEthentica::OnKitEvent, this);
    kit.SetEventMask(device_.Handle(), fpm::kAllStatuses, 0);
    while (SleepUnlessStopped(100)) {
    }
    // The kit lets a callback that runs now finish before this returns.
    kit.RemoveCallbackFunc(device_.Handle(), &CsslImplEthentica::OnKitEvent);
    Trace("-----> Ethentica Stop Scanning ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
    return kOk;
  }

 private:
  static int32_t OnKitEvent(int32_t status, int32_t, void* context) {
    static_cast<CsslImplEthentica*>(context)->OnStatus(status);
    return 1;
  }

  void OnStatus(int32_t status) {
    switch (status) {
      case fpm::kStatusFingerTouching:
        RaiseEvent(kEventFingerPlaced);
        Trace("-----> FPS_STATUS_FINGER_TOUCHING  ...\n");
        touching_.store(1);
        break;
      case fpm::kStatusTakeImage:
        if (touching_.load() == 1) TakeImage();
        break;
      case fpm::kStatusFingerRemoved:
        device_.Kit().ResetAgc(device_.Handle());
        RaiseEvent(kEventFingerRemoved);
        Trace("-----> FPS_STATUS_FINGER_REMOVED  ...\n");
        touching_.store(0);
        break;
      default:
        break;
    }
  }

  // A failed or finger-less capture is ignored: the next status 1 tries again.
  void TakeImage() {
    int32_t finger_detected = 0;
    uint8_t* raw = device_.RawImage();
    const int32_t result = device_.Kit().CaptureImage(device_.Handle(), raw, &finger_detected);
    Trace("-----> %d %d  ...\n", result, finger_detected);
    if (result != 0 || finger_detected == 0) return;
    if (touching_.load() == 1) {
      const int32_t width = device_.RawWidth(), height = device_.RawHeight();
      FlipRows(raw, width, height);
      // The size is recorded again for every image: the previous one was cropped.
      AllocateBuf(ResampledSize(width), ResampledSize(height));
      {
        std::lock_guard<std::mutex> lock(BufferLock());
        const size_t needed =
            static_cast<size_t>(ResampledSize(width)) * static_cast<size_t>(ResampledSize(height));
        if (CaptureCapacity() < needed || ImageWidth() != ResampledSize(width)) return;
        ResampleTo500(raw, width, height, CaptureBuffer());
      }
      FinishImage();
    }
    touching_.store(0);
  }

  EthenticaDevice& device_;
  std::atomic<int32_t> touching_{0};
};

// The sensor belongs to the first running instance of the program for the whole life of its
// process: once taken, the marker is kept through every SensiqFinalize and released only
// when the process ends, so that a program started in between never gets the sensor.
bool FirstInstanceOfTheProgram() {
  static std::mutex mutex;
  static RuntimeLock marker;
  static std::string marker_folder;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string folder = RuntimeLockFolder();
  if (marker.Locked() && folder == marker_folder) return true;
  // Only tests move the lock folder (SetRuntimeLockFolder): the marker follows it there.
  marker_folder = folder;
  return marker.TryLock(kInstanceMarker);
}

class EthenticaModule : public CScannerModule {
 public:
  std::string Name() const override { return kScannerId; }

  HResult Init() override {
    if (started_) return kOk;
    if (!FirstInstanceOfTheProgram()) return VendorCode(kErrorBlock, ethentica::kKitMissing);
    const int32_t opened = device_.Open();
    if (opened != 0) return VendorCode(kErrorBlock, opened);
    started_ = true;
    return kOk;
  }

  HResult Term() override {
    if (started_) {
      device_.Close();
      started_ = false;
    }
    return kOk;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplEthentica>(object, device_);
  }

  HResult CountDevices(int32_t& count) override {
    count = device_.DeviceCount() > 0 ? 1 : 0;
    return kOk;
  }

 private:
  bool started_ = false;
  EthenticaDevice device_;
};

}  // namespace
}  // namespace dactyra::scanners::ethentica

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeEthenticaModule() {
  return std::make_unique<ethentica::EthenticaModule>();
}

}  // namespace dactyra::scanners
