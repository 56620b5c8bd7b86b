// How deliveries reach the application's thread: each is a task that owns everything it
// needs (its pixels, a weak reference to its scanner object), posted to the application's
// post function or to the library's own queue, which the application pumps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "dactyra/sensiq.h"

namespace dactyra::scanners {

class Dispatcher {
 public:
  static Dispatcher& Instance();

  // Any thread. The work runs at most once, on the application's thread.
  void Post(std::function<void()> work);

  // Application's thread. A null post function selects the library's queue.
  void SetPostFunction(SensiqPostFunction post, void* context);
  // Application's thread: runs the library queue's tasks; waits at most timeout_ms for the
  // first. Returns the number run.
  int32_t RunQueued(int32_t timeout_ms);
  // Drops the library queue's tasks unrun (library stop).
  void DiscardQueued();

 private:
  struct QueuedTask {
    SensiqTask task;
    void* data;
  };

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<QueuedTask> queue_;
  SensiqPostFunction post_ = nullptr;
  void* post_context_ = nullptr;
};

}  // namespace dactyra::scanners
