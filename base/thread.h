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

// A message from a worker to its owner as the dispatchers carry it: its kind and two words,
// the form a window system's queue takes. Every kind has a typed payload (below, and
// IdentificationMessage in app/identification_thread.h) whose Pack and Unpack are the only
// code that reads or writes the words.
struct ThreadMessage {
  uint32_t id = 0;
  intptr_t first = 0;
  intptr_t second = 0;
};

// The kinds of message every worker may send.
enum ThreadMessageId : uint32_t {
  kMsgThreadFinished = 11124,  // ThreadFinishedMessage
  kMsgTaskStage = 12024,       // TaskStageMessage
  kMsgTaskProgress = 12025,    // TaskProgressMessage
};

// The owner's answer to a sent message that can stop its worker.
enum WorkerAnswer : intptr_t {
  kAnswerStop = 0,
  kAnswerGoOn = 1,
};

class CGUIThread;

// Posted when a worker's run is over.
struct ThreadFinishedMessage {
  int32_t result = 0;
  CGUIThread* thread = nullptr;

  ThreadMessage Pack() const;
  static ThreadFinishedMessage Unpack(const ThreadMessage& message);
  // Whether the message is the end message of that thread.
  static bool Ends(const ThreadMessage& message, const CGUIThread& thread);
};

// Sent when a task enters a stage; the answer is ignored. The name lives until the answer.
struct TaskStageMessage {
  const std::string* name = nullptr;

  ThreadMessage Pack() const;
  static TaskStageMessage Unpack(const ThreadMessage& message);
};

// Sent with the number of a task's steps (the answer is ignored), then with each step
// reached (kAnswerStop stops the task).
struct TaskProgressMessage {
  enum class Kind : intptr_t { kTotal = 0, kStep = 1 };
  Kind kind = Kind::kTotal;
  // The total or the step. 64 bits: a ROC calculation counts more pairs than 32 bits hold.
  int64_t value = 0;

  ThreadMessage Pack() const;
  static TaskProgressMessage Unpack(const ThreadMessage& message);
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
// message (ThreadFinishedMessage) when it is over. Without an owner nothing is sent or posted.
class CGUIThread : public CThread {
 public:
  ~CGUIThread() override;

  IThreadDispatcher* Owner() const { return owner_; }
  // Replaces the owner; only before the thread is resumed (a wait window puts itself here).
  void SetOwner(IThreadDispatcher* owner) { owner_ = owner; }

 protected:
  // The thread is created suspended; resume it when everything is in place.
  explicit CGUIThread(IThreadDispatcher* owner);

  // Posts ThreadFinishedMessage with the result and this thread, then clears the running flag.
  void OnFinished(int32_t result) override;

  // Sends a message to the owner and waits for its answer (0 without an owner), then passes
  // the gate.
  intptr_t SendToOwner(const ThreadMessage& message);
  intptr_t SendToOwner(uint32_t id, intptr_t first, intptr_t second) {
    return SendToOwner(ThreadMessage{id, first, second});
  }
  // kMsgTaskStage with the stage's name.
  void SendStage(const std::string& text);
  // kMsgTaskProgress announcing the number of steps.
  void SendProgressTotal(int64_t total);
  // kMsgTaskProgress reporting a step; false asks the task to stop.
  bool SendProgress(int64_t value);

 private:
  IThreadDispatcher* owner_;
};

}  // namespace dactyra
