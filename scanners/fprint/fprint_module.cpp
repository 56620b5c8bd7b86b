// Readers supported by libfprint (about 40 USB readers on Debian's libfprint-2), as one
// more module after the vendor modules. Readers are found once, when the module starts,
// on the thread that starts the scanner manager (libfprint's enumeration runs GLib's
// default main context, which that thread owns). Each capture runs libfprint's
// asynchronous calls on its capture thread with a GLib main context of its own, so that
// it never competes with the application's loop; a stop cancels it through a
// GCancellable.
#include "scanners/core/module_factories.h"
#include "scanners/core/scanner_module.h"

#ifdef DACTYRA_WITH_LIBFPRINT

#include <fprint.h>
#include <pthread.h>

#include <functional>
#include <mutex>
#include <new>

#include "scanners/core/trace.h"

namespace dactyra::scanners::fprint {
namespace {

constexpr const char* kModuleName = "FPrint";
constexpr uint32_t kErrorBlock = 0x80043000;
// libfprint reports no resolution (0 pixels per millimetre) for most image readers; those
// are 500 dpi readers.
constexpr int32_t kResolution = 500;
// How often a capture looks whether it should end (stop or one-shot time-out).
constexpr guint kStopCheckMs = 100;

// A reference to a GObject, released with the holder.
template <class T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* object) : object_(object) {}  // takes over a reference
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() { Reset(); }
  void Reset(T* object = nullptr) {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = object;
  }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// A reader and the GLib context its operations run on. The context lives as long as the
// reader: libfprint keeps sources of an opened reader attached to it until the reader goes.
struct Reader {
  std::string id;
  FpDevice* device;       // owned reference
  GMainContext* context;  // owned reference
};

// A capture thread's use of its reader's context, pushed as the thread's default.
class ThreadContext {
 public:
  explicit ThreadContext(GMainContext* context) : context_(context) {
    g_main_context_push_thread_default(context_);
  }
  ~ThreadContext() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  GMainContext* get() const { return context_; }
  // Runs the context until done.
  void RunUntil(const bool& done) {
    while (!done) g_main_context_iteration(context_, TRUE);
  }

 private:
  GMainContext* context_;
};

// The reader of an id, with new references; false when the id names none.
using ReaderLookup = std::function<bool(const std::string& id, Reader& reader)>;

class CsslImplFPrint : public CsslImpl {
 public:
  explicit CsslImplFPrint(ReaderLookup lookup) : lookup_(std::move(lookup)) {}
  ~CsslImplFPrint() override {
    EndCaptureThread();
    if (device_ != nullptr) g_object_unref(device_);
    if (context_ != nullptr) g_main_context_unref(context_);
  }

  std::string GetId() const override { return id_; }

  // Binds the object to the reader of the id.
  HResult Open(const std::string& id) override {
    if (device_ != nullptr) return id == id_ ? kOk : kUnexpected;
    Reader reader;
    if (!lookup_(id, reader)) return kUnknownScannerId;
    device_ = reader.device;
    context_ = reader.context;
    id_ = id;
    return kOk;
  }

 protected:
  HResult Acquire() override {
    std::string marker = id_;
    for (char& c : marker) {
      if (c == '/' || c == '\\') c = '-';
    }
    return AcquireBusyMarker(marker);
  }
  HResult Release() override { return kOk; }

  HResult CaptureLoop() override {
    Trace("-----> FPrint Start Scanning ...\n");
    needed_ = false;
    present_ = false;
    ThreadContext context(context_);
    GRef<GCancellable> cancellable(g_cancellable_new());
    cancellable_ = cancellable.get();
    GSource* stop_check = g_timeout_source_new(kStopCheckMs);
    g_source_set_callback(stop_check, &CsslImplFPrint::CheckStop, this, nullptr);
    g_source_attach(stop_check, context.get());

    HResult result = device_ == nullptr ? kUnexpected : OpenReader(context);
    if (!Failed(result)) {
      const gulong handler = g_signal_connect(device_, "notify::finger-status",
                                              G_CALLBACK(&CsslImplFPrint::OnFingerStatus), this);
      while (ShouldContinue() && !Failed(result)) result = CaptureOne(context);
      g_signal_handler_disconnect(device_, handler);
      Close(context);
    }
    g_source_destroy(stop_check);
    g_source_unref(stop_check);
    cancellable_ = nullptr;
    Trace("-----> FPrint Stop Scanning ... 0x%lX\n", static_cast<unsigned long>(pthread_self()));
    return result;
  }

 private:
  struct Call {
    bool done = false;
    gboolean ok = FALSE;
    FpImage* image = nullptr;
    GError* error = nullptr;
  };

  static gboolean CheckStop(gpointer self) {
    auto* scanner = static_cast<CsslImplFPrint*>(self);
    if (!scanner->ShouldContinue() && scanner->cancellable_ != nullptr) {
      g_cancellable_cancel(scanner->cancellable_);
    }
    return G_SOURCE_CONTINUE;
  }

  static void OnFingerStatus(GObject*, GParamSpec*, gpointer self) {
    static_cast<CsslImplFPrint*>(self)->FingerStatusChanged();
  }

  // Needed → armed (1); present rises → placed (3); present falls → removed (4).
  void FingerStatusChanged() {
    const FpFingerStatusFlags status = fp_device_get_finger_status(device_);
    const bool needed = (status & FP_FINGER_STATUS_NEEDED) != 0;
    const bool present = (status & FP_FINGER_STATUS_PRESENT) != 0;
    if (needed && !needed_) RaiseEvent(kEventArmed);
    if (present && !present_) RaiseEvent(kEventFingerPlaced);
    if (!present && present_) RaiseEvent(kEventFingerRemoved);
    needed_ = needed;
    present_ = present;
  }

  HResult ErrorCode(GError* error) {
    const HResult code = VendorCode(kErrorBlock, error != nullptr ? error->code : 0);
    Trace("-----> FPrint error: %s\n", error != nullptr ? error->message : "unknown");
    return code;
  }

  HResult OpenReader(ThreadContext& context) {
    Call call;
    fp_device_open(
        device_, cancellable_,
        [](GObject* device, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->ok = fp_device_open_finish(FP_DEVICE(device), result, &c->error);
          c->done = true;
        },
        &call);
    context.RunUntil(call.done);
    if (call.ok) return kOk;
    const bool cancelled = g_error_matches(call.error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const HResult code = cancelled ? kOk : ErrorCode(call.error);
    if (!cancelled) RaiseError(code);
    g_clear_error(&call.error);
    return cancelled ? kFail : code;
  }

  void Close(ThreadContext& context) {
    Call call;
    fp_device_close(
        device_, nullptr,
        [](GObject* device, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->ok = fp_device_close_finish(FP_DEVICE(device), result, &c->error);
          c->done = true;
        },
        &call);
    context.RunUntil(call.done);
    g_clear_error(&call.error);
  }

  // One image; a reader's "try again" is no failure, a cancellation ends the loop quietly.
  HResult CaptureOne(ThreadContext& context) {
    Call call;
    fp_device_capture(
        device_, TRUE, cancellable_,
        [](GObject* device, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->image = fp_device_capture_finish(FP_DEVICE(device), result, &c->error);
          c->done = true;
        },
        &call);
    context.RunUntil(call.done);
    if (call.image != nullptr) {
      Deliver(call.image);
      g_object_unref(call.image);
      return kOk;
    }
    HResult result = kOk;
    if (g_error_matches(call.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      result = kFail;  // ends the loop; the capture was asked to stop
    } else if (call.error == nullptr || call.error->domain != FP_DEVICE_RETRY) {
      result = ErrorCode(call.error);
      RaiseError(result);
    }
    g_clear_error(&call.error);
    return Failed(result) && !ShouldContinue() ? kOk : result;
  }

  // The reader's image as it came: libfprint hands out 8-bit gray, top row first.
  void Deliver(FpImage* image) {
    const int32_t width = static_cast<int32_t>(fp_image_get_width(image));
    const int32_t height = static_cast<int32_t>(fp_image_get_height(image));
    gsize length = 0;
    const guchar* pixels = fp_image_get_data(image, &length);
    if (width <= 0 || height <= 0 || pixels == nullptr ||
        length < static_cast<gsize>(width) * static_cast<gsize>(height)) {
      return;
    }
    if (fp_image_get_ppmm(image) != 0.0) {
      Trace("-----> FPrint image of %.1f dpi delivered as %d dpi\n",
            fp_image_get_ppmm(image) * 25.4, kResolution);
    }
    DeliverImage(width, height, pixels);
  }

  ReaderLookup lookup_;
  std::string id_;
  FpDevice* device_ = nullptr;
  GMainContext* context_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // the capture thread's, while it runs
  bool needed_ = false;
  bool present_ = false;
};

class FPrintModule : public CScannerModule {
 public:
  std::string Name() const override { return kModuleName; }

  HResult Init() override {
    if (context_.get() != nullptr) return kOk;
    context_.Reset(fp_context_new());
    GPtrArray* devices = fp_context_get_devices(context_.get());
    std::lock_guard<std::mutex> lock(mutex_);
    for (guint i = 0; devices != nullptr && i < devices->len; ++i) {
      auto* device = static_cast<FpDevice*>(g_ptr_array_index(devices, i));
      const std::string id = std::string(kModuleName) + "\\" + fp_device_get_driver(device) + ":" +
                             fp_device_get_device_id(device);
      readers_.push_back({id, FP_DEVICE(g_object_ref(device)), g_main_context_new()});
    }
    return kOk;
  }

  HResult Term() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Reader& reader : readers_) {
      g_object_unref(reader.device);
      g_main_context_unref(reader.context);
    }
    readers_.clear();
    context_.Reset();
    return kOk;
  }

  HResult OwnsId(const std::string& id) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Reader& reader : readers_) {
      if (reader.id == id) return kOk;
    }
    return kFail;
  }

  HResult Create(std::shared_ptr<CsslImpl>& object) override {
    return MakeScannerObject<CsslImplFPrint>(
        object, [this](const std::string& id, Reader& reader) { return NewReference(id, reader); });
  }

  HResult CountDevices(int32_t& count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    count = static_cast<int32_t>(readers_.size());
    return kOk;
  }

  HResult Enumerate(int32_t capacity, std::vector<std::string>& ids) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (capacity < static_cast<int32_t>(readers_.size())) return kInvalidArgument;
    for (const Reader& reader : readers_) ids.push_back(reader.id);
    return kOk;
  }

  bool NewReference(const std::string& id, Reader& found) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Reader& reader : readers_) {
      if (reader.id != id) continue;
      found = {id, FP_DEVICE(g_object_ref(reader.device)), g_main_context_ref(reader.context)};
      return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  GRef<FpContext> context_;
  std::vector<Reader> readers_;
};

}  // namespace
}  // namespace dactyra::scanners::fprint

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeFPrintModule() {
  return std::make_unique<fprint::FPrintModule>();
}

}  // namespace dactyra::scanners

#else  // built without libfprint

namespace dactyra::scanners {

std::unique_ptr<CScannerModule> MakeFPrintModule() {
  return nullptr;
}

}  // namespace dactyra::scanners

#endif
