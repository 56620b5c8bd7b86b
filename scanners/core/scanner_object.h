// The scanner object: one per open scanner. CsslImpl owns the capture thread, the capture
// buffer, the clients and their callbacks, and decides on which thread, in which form and
// whether at all images and events reach the clients. A vendor class adds three steps
// (take the device, give it back, the body of the capture thread) and its id; it is always
// created as CFPScanner<Vendor>, which ends the capture thread before any vendor part is
// destroyed. A capture loop that polls frames reports each one (ReportFrame), and the base
// decides by the reader's rules when a finger is placed, still and removed.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "scanners/core/finger_presence.h"
#include "scanners/core/result_codes.h"
#include "scanners/core/runtime_lock.h"
#include "scanners/core/scanner_events.h"

namespace dactyra::scanners {

using ImageCallback = void (*)(void* cookie, int32_t width, int32_t height, const uint8_t* pixels);
using EventCallback = void (*)(void* cookie, int32_t code);
using ErrorCallback = void (*)(void* cookie, HResult code);

struct ClientCallbacks {
  ImageCallback image = nullptr;
  EventCallback event = nullptr;
  ErrorCallback error = nullptr;
};

class CsslImpl : public std::enable_shared_from_this<CsslImpl> {
 public:
  // Capture threads reserve this much stack.
  static constexpr size_t kCaptureStackSize = 1024000;
  // Parameters the base answers (nothing in the program reads them).
  static constexpr int32_t kParamImageFormat = 101;
  static constexpr int32_t kParamResolution = 102;

  CsslImpl(const CsslImpl&) = delete;
  CsslImpl& operator=(const CsslImpl&) = delete;
  virtual ~CsslImpl();

  // Synchronous capture of one image into buffer; kWaitTimedOut when no image came in time.
  virtual HResult WaitForImage(uint32_t timeout_ms, int32_t* width, int32_t* height,
                               uint8_t* buffer, int32_t size);
  // Captures one image, or until timeout_ms (0 = none) have passed.
  virtual HResult StartOneShot(uint32_t timeout_ms);
  virtual HResult StartCapturing();
  // From inside a client callback this only asks the capture thread to end.
  virtual HResult StopCapturing();
  virtual HResult GetSinglePerTouch(int32_t* flag) const;
  virtual HResult SetSinglePerTouch(int32_t flag);
  virtual std::string GetId() const = 0;
  virtual HResult Open(const std::string& id);
  // All three callbacks null removes the client with that cookie.
  virtual HResult Advise(void* cookie, ImageCallback image, EventCallback event,
                         ErrorCallback error);
  // Clients called on the capture thread instead of the application's.
  virtual HResult SetDirectDelivery(int32_t flag);
  virtual HResult GetParameter(int32_t id, int32_t* value) const;
  virtual HResult SetParameter(int32_t id, int32_t value);

  // Asks the capture thread to end and joins it, also from inside a client callback (the
  // capture thread never waits for the application's thread). The scanner layer calls it
  // before it lets go of an object; CFPScanner's destructor calls it too.
  void EndCaptureThread();

  // True while a capture thread runs.
  bool IsCapturing() const { return running_.load(std::memory_order_acquire); }

 protected:
  CsslImpl();
  // A reader whose capture loop polls frames: the rules its frames are judged by.
  explicit CsslImpl(const PresenceRules& presence);

  // The vendor's steps. Acquire and Release run on the controlling thread, CaptureLoop on
  // the capture thread; its result ends the thread.
  virtual HResult Acquire() = 0;
  virtual HResult Release() = 0;
  virtual HResult CaptureLoop() = 0;

  // Steps for capture loops.
  // Records the image size and grows the capture buffer to it; a failed allocation keeps
  // the previous buffer and the size it belongs to.
  void AllocateBuf(int32_t width, int32_t height);
  // False once a stop was asked for or a one-shot capture ran out of time.
  bool ShouldContinue() const;
  // Waits up to ms for a stop request; false when one came (or the one-shot time is up).
  bool SleepUnlessStopped(int32_t ms);
  // Crops the capture buffer's image and delivers it.
  void FinishImage();
  // Copies the pixels into a delivery of their own and hands it to the clients.
  void DeliverImage(int32_t width, int32_t height, const uint8_t* pixels);
  // Events and errors reach the clients by the same rules (dropped while a client callback
  // runs, in synchronous mode or once stopped; at once in direct mode; posted otherwise).
  enum class Notice { kEvent, kError };
  void RaiseNotice(Notice notice, int32_t code);
  void RaiseEvent(int32_t code) { RaiseNotice(Notice::kEvent, code); }
  void RaiseError(HResult code) { RaiseNotice(Notice::kError, code); }

  // Finger-status reports of a polling capture loop: raises finger placed, removed and
  // armed as the reader's rules say (one image per touch when single per touch is set) and
  // answers what the frame is good for.
  FrameUse ReportFrame(int32_t reading);
  // After a kTakeImage frame: whether its image counts as the touch's one image.
  void ReportImageTaken(bool counts = true);
  // A capture that starts without a finger on the sensor.
  void ResetPresence() { presence_.Reset(); }

  // Guards the capture buffer and its size: hold it while writing the buffer.
  std::mutex& BufferLock() { return buffer_lock_; }
  // Under BufferLock.
  uint8_t* CaptureBuffer() { return capture_buffer_.data(); }
  int32_t ImageWidth() const { return width_; }
  int32_t ImageHeight() const { return height_; }
  size_t CaptureCapacity() const { return capture_buffer_.size(); }

  // The cross-process busy marker named after the scanner: kScannerBusy when another
  // process holds it; kept until the object is destroyed.
  HResult AcquireBusyMarker(const std::string& name);

 private:
  static void* ThreadEntry(void* object);
  bool SinglePerTouch() const { return single_per_touch_.load() != 0; }
  void DispatchImage(int32_t width, int32_t height, const uint8_t* pixels);
  void DispatchNotice(Notice notice, int32_t code);
  std::vector<void*> Cookies() const;
  bool Client(void* cookie, ClientCallbacks& callbacks) const;
  void RequestStop();
  void JoinThread();

  // Capture thread.
  pthread_t thread_{};
  bool has_thread_ = false;
  std::atomic<bool> running_{false};
  mutable std::mutex state_mutex_;
  std::condition_variable state_changed_;  // stop requested, or the thread ended
  std::atomic<bool> stop_{false};

  // Flags read by the capture thread and written by the controlling one.
  std::atomic<int32_t> one_shot_{0};
  std::atomic<int32_t> single_per_touch_{1};
  std::atomic<int32_t> in_callback_{0};
  std::atomic<int32_t> synchronous_{0};
  std::atomic<int32_t> direct_delivery_{0};
  std::atomic<int64_t> one_shot_start_ms_{0};
  std::atomic<uint32_t> one_shot_timeout_ms_{0};

  std::mutex buffer_lock_;
  std::vector<uint8_t> capture_buffer_;
  int32_t width_ = 0;
  int32_t height_ = 0;

  mutable std::mutex clients_mutex_;
  std::map<void*, ClientCallbacks> clients_;
  std::atomic<bool> advised_{false};

  RuntimeLock busy_marker_;

  FingerPresence presence_;  // capture thread (or the library's frame callback) only
};

// The capture template: every scanner object is one of these, so that its capture thread
// has ended before the vendor class's members go.
template <class Vendor>
class CFPScanner final : public Vendor {
 public:
  using Vendor::Vendor;
  ~CFPScanner() override { this->EndCaptureThread(); }
};

// A module's Create: object becomes a new CFPScanner<Vendor> made from arguments;
// kOutOfMemory when there is no memory for it.
template <class Vendor, class... Arguments>
HResult MakeScannerObject(std::shared_ptr<CsslImpl>& object, Arguments&&... arguments) {
  try {
    object = std::make_shared<CFPScanner<Vendor>>(std::forward<Arguments>(arguments)...);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace dactyra::scanners
