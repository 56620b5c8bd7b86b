#include "scanners/core/scanner_object.h"

#include <cstring>
#include <new>

#include "scanners/core/crop_borders.h"
#include "scanners/core/dispatcher.h"
#include "scanners/core/trace.h"

namespace dactyra::scanners {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sets the in-callback flag for the life of a dispatch and puts the previous value back,
// also when a callback throws.
class InCallbackScope {
 public:
  explicit InCallbackScope(std::atomic<int32_t>& flag) : flag_(flag), previous_(flag.exchange(1)) {}
  ~InCallbackScope() { flag_.store(previous_); }

 private:
  std::atomic<int32_t>& flag_;
  int32_t previous_;
};

// Restores a flag on every way out.
class FlagScope {
 public:
  FlagScope(std::atomic<int32_t>& flag, int32_t value)
      : flag_(flag), previous_(flag.exchange(value)) {}
  ~FlagScope() { flag_.store(previous_); }

 private:
  std::atomic<int32_t>& flag_;
  int32_t previous_;
};

// Largest image a scanner may report: keeps width × height inside 32 bits.
constexpr int64_t kMaxImageSamples = int64_t{1} << 28;

}  // namespace

CsslImpl::CsslImpl() = default;

CsslImpl::CsslImpl(const PresenceRules& presence) : presence_(presence) {}

CsslImpl::~CsslImpl() {
  // CFPScanner ended the thread already; this only covers a vendor class built without it.
  EndCaptureThread();
}

void* CsslImpl::ThreadEntry(void* object) {
  auto* self = static_cast<CsslImpl*>(object);
  try {
    self->CaptureLoop();
  } catch (...) {
    Trace("   catch(...) in CsslImpl capture thread\n");
  }
  {
    std::lock_guard<std::mutex> lock(self->state_mutex_);
    self->running_.store(false, std::memory_order_release);
  }
  self->state_changed_.notify_all();
  return nullptr;
}

HResult CsslImpl::StartCapturing() {
  if (in_callback_.load()) return kInCallback;
  if (IsCapturing()) return kAlreadyCapturing;
  const HResult acquired = Acquire();
  if (Failed(acquired)) return acquired;
  stop_.store(false);
  JoinThread();  // an earlier thread that ended on its own
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kCaptureStackSize);
  running_.store(true, std::memory_order_release);
  const int created = pthread_create(&thread_, &attributes, &CsslImpl::ThreadEntry, this);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    running_.store(false);
    one_shot_.store(0);
    Release();
    return kUnexpected;
  }
  has_thread_ = true;
  return acquired;
}

void CsslImpl::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    stop_.store(true);
  }
  state_changed_.notify_all();
}

void CsslImpl::JoinThread() {
  if (!has_thread_ || pthread_equal(thread_, pthread_self())) return;
  pthread_join(thread_, nullptr);
  has_thread_ = false;
}

HResult CsslImpl::StopCapturing() {
  if (has_thread_) {
    RequestStop();
    if (!in_callback_.load()) JoinThread();
    one_shot_.store(0);
  }
  return Release();
}

void CsslImpl::EndCaptureThread() {
  if (!has_thread_) return;
  RequestStop();
  JoinThread();
}

HResult CsslImpl::StartOneShot(uint32_t timeout_ms) {
  one_shot_.store(1);
  one_shot_start_ms_.store(NowMs());
  one_shot_timeout_ms_.store(timeout_ms);
  return StartCapturing();
}

HResult CsslImpl::WaitForImage(uint32_t timeout_ms, int32_t* width, int32_t* height,
                               uint8_t* buffer, int32_t size) {
  if (width == nullptr || height == nullptr || buffer == nullptr) return kInvalidArgument;
  if (in_callback_.load()) return kInCallback;
  if (IsCapturing()) return kAlreadyCapturing;
  FlagScope synchronous(synchronous_, 1);
  const HResult started = StartOneShot(timeout_ms);
  if (Failed(started)) return started;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(state_mutex_);
    ended = state_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [&] { return !running_.load(); });
  }
  if (!ended) {
    FlagScope in_callback(in_callback_, 1);
    StopCapturing();  // only signals: the thread ends at its next ShouldContinue
    return kWaitTimedOut;
  }
  JoinThread();
  // The thread may also have ended because the one-shot time ran out just as the wait
  // did: without an image (the image clears one-shot) that is a time-out too.
  if (one_shot_.exchange(0) != 0) return kWaitTimedOut;
  std::lock_guard<std::mutex> lock(buffer_lock_);
  if (static_cast<int64_t>(size) < static_cast<int64_t>(width_) * height_) return kInvalidArgument;
  *width = width_;
  *height = height_;
  std::memcpy(buffer, capture_buffer_.data(), static_cast<size_t>(width_) * height_);
  return kOk;
}

HResult CsslImpl::GetSinglePerTouch(int32_t* flag) const {
  if (flag == nullptr) return kInvalidArgument;
  *flag = single_per_touch_.load();
  return kOk;
}

HResult CsslImpl::SetSinglePerTouch(int32_t flag) {
  single_per_touch_.store(flag);
  return kOk;
}

HResult CsslImpl::Open(const std::string&) {
  return kOk;
}

HResult CsslImpl::Advise(void* cookie, ImageCallback image, EventCallback event,
                         ErrorCallback error) {
  std::lock_guard<std::mutex> lock(clients_mutex_);
  if (image == nullptr && event == nullptr && error == nullptr) {
    clients_.erase(cookie);
    return kOk;
  }
  advised_.store(true);
  clients_[cookie] = ClientCallbacks{image, event, error};
  return kOk;
}

HResult CsslImpl::SetDirectDelivery(int32_t flag) {
  direct_delivery_.store(flag);
  return kOk;
}

HResult CsslImpl::GetParameter(int32_t id, int32_t* value) const {
  if (value == nullptr) return kInvalidArgument;
  switch (id) {
    case kParamImageFormat:
      *value = 2;
      return kOk;
    case kParamResolution:
      *value = 500;
      return kOk;
    case 2:
      *value = 1000000;
      return kOk;
    case 3:
      *value = 339;
      return kOk;
    default:
      return kNotImplemented;
  }
}

HResult CsslImpl::SetParameter(int32_t id, int32_t) {
  if (id < 0 || (id >= 1 && id <= 3) || id == kParamImageFormat || id == kParamResolution) {
    return kFail;
  }
  return kNotImplemented;
}

void CsslImpl::AllocateBuf(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(buffer_lock_);
  if (width == width_ && height == height_) return;
  const int64_t samples = static_cast<int64_t>(width) * height;
  if (width < 0 || height < 0 || samples > kMaxImageSamples) {
    Trace("   catch(...) in CsslImpl::AllocateBuf()\n");
    return;
  }
  if (static_cast<size_t>(samples) > capture_buffer_.size()) {
    try {
      std::vector<uint8_t> grown(static_cast<size_t>(samples));
      capture_buffer_.swap(grown);
    } catch (const std::bad_alloc&) {
      Trace("   catch(...) in CsslImpl::AllocateBuf()\n");
      return;
    }
  }
  width_ = width;
  height_ = height;
}

bool CsslImpl::ShouldContinue() const {
  if (stop_.load()) return false;
  if (one_shot_.load() == 0) return true;
  const uint32_t timeout = one_shot_timeout_ms_.load();
  if (timeout == 0) return true;
  const uint32_t elapsed = static_cast<uint32_t>(NowMs() - one_shot_start_ms_.load());
  return elapsed < timeout;
}

bool CsslImpl::SleepUnlessStopped(int32_t ms) {
  std::unique_lock<std::mutex> lock(state_mutex_);
  state_changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_.load(); });
  lock.unlock();
  return ShouldContinue();
}

void CsslImpl::FinishImage() {
  std::vector<uint8_t> image;
  int32_t width, height;
  {
    std::lock_guard<std::mutex> lock(buffer_lock_);
    if (width_ <= 0 || height_ <= 0) return;
    CropBorders(width_, height_, capture_buffer_.data());
    width = width_;
    height = height_;
    image.assign(capture_buffer_.begin(),
                 capture_buffer_.begin() + static_cast<ptrdiff_t>(width) * height);
  }
  DeliverImage(width, height, image.data());
}

void CsslImpl::DeliverImage(int32_t width, int32_t height, const uint8_t* pixels) {
  if (synchronous_.load() || direct_delivery_.load()) {
    DispatchImage(width, height, pixels);
    return;
  }
  if (!ShouldContinue() || !advised_.load()) return;
  // Each delivery owns its pixels: a second image that arrives before the first is
  // handled neither overwrites nor frees it.
  std::vector<uint8_t> copy(pixels, pixels + static_cast<size_t>(width) * height);
  std::weak_ptr<CsslImpl> target = weak_from_this();
  Dispatcher::Instance().Post([target, width, height, copy = std::move(copy)] {
    if (auto self = target.lock()) {
      InCallbackScope scope(self->in_callback_);
      self->DispatchImage(width, height, copy.data());
    }
  });
}

void CsslImpl::RaiseNotice(Notice notice, int32_t code) {
  if (synchronous_.load() || in_callback_.load() || !ShouldContinue()) return;
  if (direct_delivery_.load()) {
    DispatchNotice(notice, code);
    return;
  }
  if (!advised_.load()) return;
  std::weak_ptr<CsslImpl> target = weak_from_this();
  Dispatcher::Instance().Post([target, notice, code] {
    if (auto self = target.lock()) {
      InCallbackScope scope(self->in_callback_);
      self->DispatchNotice(notice, code);
    }
  });
}

FrameUse CsslImpl::ReportFrame(int32_t reading) {
  const FrameVerdict verdict = presence_.Frame(reading, SinglePerTouch());
  const PresenceRules& rules = presence_.Rules();
  for (int32_t i = 0; i < verdict.event_count; ++i) {
    const ScannerEvent event = verdict.events[i];
    if (event == kEventFingerPlaced && rules.placed_trace != nullptr) {
      Trace("%s", rules.placed_trace);
    }
    RaiseEvent(event);
    if (event == kEventFingerRemoved && rules.removed_trace != nullptr) {
      Trace("%s", rules.removed_trace);
    }
  }
  return verdict.use;
}

void CsslImpl::ReportImageTaken(bool counts) {
  presence_.ImageTaken(counts);
}

std::vector<void*> CsslImpl::Cookies() const {
  std::lock_guard<std::mutex> lock(clients_mutex_);
  std::vector<void*> cookies;
  for (const auto& entry : clients_) cookies.push_back(entry.first);
  return cookies;
}

// A client removed by an earlier callback of the same dispatch is not called.
bool CsslImpl::Client(void* cookie, ClientCallbacks& callbacks) const {
  std::lock_guard<std::mutex> lock(clients_mutex_);
  const auto found = clients_.find(cookie);
  if (found == clients_.end()) return false;
  callbacks = found->second;
  return true;
}

void CsslImpl::DispatchImage(int32_t width, int32_t height, const uint8_t* pixels) {
  if (!synchronous_.load() && ShouldContinue()) {
    ClientCallbacks client;
    for (void* cookie : Cookies()) {
      if (Client(cookie, client) && client.image != nullptr) {
        client.image(cookie, width, height, pixels);
      }
    }
  }
  if (one_shot_.load()) {
    RequestStop();
    one_shot_.store(0);
  }
}

void CsslImpl::DispatchNotice(Notice notice, int32_t code) {
  ClientCallbacks client;
  for (void* cookie : Cookies()) {
    if (!ShouldContinue()) return;
    if (!Client(cookie, client)) continue;
    const EventCallback callback = notice == Notice::kEvent ? client.event : client.error;
    if (callback != nullptr) callback(cookie, code);
  }
}

HResult CsslImpl::AcquireBusyMarker(const std::string& name) {
  if (busy_marker_.Locked()) return kOk;
  return busy_marker_.TryLock("scanner-" + name) ? kOk : kScannerBusy;
}

}  // namespace dactyra::scanners
