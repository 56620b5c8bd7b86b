#include "scanners/core/dispatcher.h"

#include <chrono>
#include <memory>

namespace dactyra::scanners {
namespace {

struct Work {
  std::function<void()> run;
};

void RunWork(void* data, int32_t run) {
  std::unique_ptr<Work> work(static_cast<Work*>(data));
  if (run == 0) return;
  try {
    work->run();
  } catch (...) {
    // A delivery never takes the application's loop down with it.
  }
}

}  // namespace

Dispatcher& Dispatcher::Instance() {
  static Dispatcher dispatcher;
  return dispatcher;
}

void Dispatcher::Post(std::function<void()> work) {
  auto* data = new Work{std::move(work)};
  SensiqPostFunction post;
  void* context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    post = post_;
    context = post_context_;
    if (post == nullptr) {
      queue_.push_back({RunWork, data});
      queued_.notify_one();
      return;
    }
  }
  if (post(RunWork, data, context) != 0) RunWork(data, 0);
}

void Dispatcher::SetPostFunction(SensiqPostFunction post, void* context) {
  std::lock_guard<std::mutex> lock(mutex_);
  post_ = post;
  post_context_ = context;
}

int32_t Dispatcher::RunQueued(int32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeout_ms > 0) {
    queued_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !queue_.empty(); });
  }
  int32_t count = 0;
  while (!queue_.empty()) {
    QueuedTask next = queue_.front();
    queue_.pop_front();
    lock.unlock();
    next.task(next.data, 1);
    ++count;
    lock.lock();
  }
  return count;
}

void Dispatcher::DiscardQueued() {
  std::deque<QueuedTask> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
  }
  for (const QueuedTask& task : dropped) task.task(task.data, 0);
}

}  // namespace dactyra::scanners
