#include "base/event_loop.h"

#include <utility>

namespace dactyra {

CEventLoop::CEventLoop(Handler handler)
    : handler_(std::move(handler)), owner_thread_(std::this_thread::get_id()) {}

CEventLoop::~CEventLoop() {
  // Workers must be gone by now; what they posted and nobody handled is dropped.
  for (Pending* pending : queue_) {
    if (!pending->sent) delete pending;
  }
}

void CEventLoop::Post(const ThreadMessage& message) {
  auto* pending = new Pending{message};
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.push_back(pending);
  }
  queue_changed_.notify_all();
}

intptr_t CEventLoop::Send(const ThreadMessage& message) {
  if (std::this_thread::get_id() == owner_thread_) return handler_(message);
  Pending pending{message, true};
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.push_back(&pending);
  queue_changed_.notify_all();
  answered_.wait(lock, [&pending] { return pending.answered; });
  return pending.answer;
}

void CEventLoop::Dispatch(std::unique_lock<std::mutex>& lock) {
  Pending* pending = queue_.front();
  queue_.pop_front();
  lock.unlock();
  intptr_t answer = 0;
  try {
    answer = handler_(pending->message);
  } catch (...) {
    // The sender must not wait forever for a handler that failed.
    lock.lock();
    if (pending->sent) {
      pending->answered = true;
      answered_.notify_all();
    } else {
      delete pending;
    }
    throw;
  }
  lock.lock();
  if (pending->sent) {
    pending->answer = answer;
    pending->answered = true;
    answered_.notify_all();
  } else {
    delete pending;
  }
}

void CEventLoop::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queue_changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (quit_) break;
    Dispatch(lock);
    if (quit_) break;
  }
  quit_ = false;
}

void CEventLoop::Quit() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    quit_ = true;
  }
  queue_changed_.notify_all();
}

bool CEventLoop::ProcessOne(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queue_changed_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return false;
  Dispatch(lock);
  return true;
}

}  // namespace dactyra
