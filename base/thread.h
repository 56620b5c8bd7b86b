// Worker threads. CThread runs its Run operation on a thread of its own; CGUIThread reports
// to an owner through a dispatcher: synchronous stage and progress messages during the run
// and a posted end message when the run is over. Both are created suspended.
//
// Linux cannot suspend another thread, so Suspend and Resume work a gate with the usual
// counting: the worker passes the gate before its body starts and right after each
// synchronous message returns, and waits there while the suspend count is above 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace dactyra {

// Messages from workers to their owner.
enum ThreadMessageId : uint32_t {
  // Posted: first = the run's result, second = the CGUIThread*.
  kMsgThreadFinished = 11124,
  // Sent: first = 0, second = const std::string* naming the stage. Answer ignored.
  kMsgTaskStage = 12024,
  // Sent: first = 0, second = the number of steps (answer ignored), or
  // first = 1, second = the progress value (answer 0 stops the task).
  kMsgTaskProgress = 12025,
  // Sent: first = 0, second = record total (answer ignored), or
  // first = 1, second = pointer to a result batch (answer 0 stops the identification).
  kMsgIdentificationResults = 12027,
};

struct ThreadMessage {
  uint32_t id = 0;
  intptr_t first = 0;
  intptr_t second = 0;
};

// How a worker's messages reach its owner's thread. Post queues and returns; Send has the
// owner's thread handle the message and returns its answer, the worker waiting meanwhile.
// The command-line tool uses CEventLoop (base/event_loop.h); the Qt front end queued and
// blocking-queued calls.
class IThreadDispatcher {
 public:
  virtual ~IThreadDispatcher() = default;
  virtual void Post(const ThreadMessage& message) = 0;
  virtual intptr_t Send(const ThreadMessage& message) = 0;
};

// A worker thread whose body is Run. The body starts once the thread is resumed.
class CThread {
 public:
  // Suspend counts stop growing here, as with the system threads they stand in for.
  static constexpr int32_t kMaxSuspendCount = 127;

  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  // Waits for the thread to end. A thread that was never resumed ends without running its
  // body; a suspended one is let through its gate so that the wait can end.
  virtual ~CThread();

  // Lowers the suspend count and returns the previous one; the body goes on at 0.
  int32_t Resume();
  // Raises the suspend count and returns the previous one; the worker stops at its next gate.
  // Raises "Can not suspend thread" past kMaxSuspendCount.
  int32_t Suspend();
  // True from the start of the body until it has returned.
  bool IsRunning() const { return running_.load(std::memory_order_acquire); }

 protected:
  // Creates the thread, suspended: the derived object must be complete before Run starts.
  // Raises "Can not create thread".
  CThread();

  virtual void OnStarted();
  virtual int32_t Run() = 0;
  virtual void OnFinished(int32_t result);

  // The gate: waits while the thread is suspended. Workers call it at points where the owner
  // may hold them (CGUIThread does after every synchronous message).
  void PassGate();

  // Derived destructors call this first, so that the body never runs on a half-destroyed
  // object. Idempotent.
  void WaitForEnd();

 private:
  void Body();

  std::atomic<bool> running_{false};
  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  int32_t suspend_count_ = 1;
  bool abandoned_ = false;
  std::thread thread_;
};

// A worker that tells its owner about its run: synchronous messages during it and the end
// message (kMsgThreadFinished) when it is over. Without an owner nothing is sent or posted.
class CGUIThread : public CThread {
 public:
  ~CGUIThread() override;

  IThreadDispatcher* Owner() const { return owner_; }
  // Replaces the owner; only before the thread is resumed (a wait window puts itself here).
  void SetOwner(IThreadDispatcher* owner) { owner_ = owner; }

 protected:
  // The thread is created suspended; resume it when everything is in place.
  explicit CGUIThread(IThreadDispatcher* owner);

  // Posts kMsgThreadFinished with the result and this thread, then clears the running flag.
  void OnFinished(int32_t result) override;

  // Sends a message to the owner and waits for its answer (0 without an owner), then passes
  // the gate.
  intptr_t SendToOwner(uint32_t id, intptr_t first, intptr_t second);
  // kMsgTaskStage with the stage's name.
  void SendStage(const std::string& text);
  // kMsgTaskProgress announcing the number of steps.
  void SendProgressTotal(int32_t total);
  // kMsgTaskProgress reporting a step; false asks the task to stop.
  bool SendProgress(int32_t value);

 private:
  IThreadDispatcher* owner_;
};

}  // namespace dactyra
