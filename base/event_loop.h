// A plain message loop for an owner thread without a window system (the command-line tool,
// tests): workers' posted messages are queued, sent ones wait until the owner's loop has
// handled them and hand back the handler's answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/thread.h"

namespace dactyra {

class CEventLoop : public IThreadDispatcher {
 public:
  // Runs on the owner's thread for every message; its result answers sent messages.
  using Handler = std::function<intptr_t(const ThreadMessage& message)>;

  // The loop belongs to the thread that creates it.
  explicit CEventLoop(Handler handler);
  CEventLoop(const CEventLoop&) = delete;
  CEventLoop& operator=(const CEventLoop&) = delete;
  ~CEventLoop() override;

  void Post(const ThreadMessage& message) override;
  // From the owner's own thread the handler is called directly, as a window procedure is.
  intptr_t Send(const ThreadMessage& message) override;

  // Owner's thread: handles messages until Quit.
  void Run();
  // Ends Run after the message being handled (or the next Run at once); callable from the
  // handler or any thread.
  void Quit();
  // Owner's thread: handles the next message, waiting at most timeout for one. False when
  // none came.
  bool ProcessOne(std::chrono::milliseconds timeout);

 private:
  struct Pending {
    ThreadMessage message;
    bool sent = false;
    bool answered = false;
    intptr_t answer = 0;
  };

  // Handles one queued entry; the lock is held on entry and exit, released around the
  // handler.
  void Dispatch(std::unique_lock<std::mutex>& lock);

  Handler handler_;
  std::thread::id owner_thread_;
  std::mutex mutex_;
  std::condition_variable queue_changed_;
  std::condition_variable answered_;
  // Posted entries are owned here; sent ones live on the sender's stack.
  std::deque<Pending*> queue_;
  bool quit_ = false;
};

}  // namespace dactyra
