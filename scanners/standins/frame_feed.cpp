#include "scanners/standins/frame_feed.h"

namespace dactyra::standins {

void FrameFeed::OnStep(const Step& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (step.kind == Step::kPresence) {
    presence_ = step.number;
  } else if (step.kind == Step::kFrame) {
    queue_.push_back(Shot{presence_, step.frame});
    pushed_.notify_all();
  }
}

Shot FrameFeed::Next(int32_t wait_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  pushed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !queue_.empty(); });
  if (!queue_.empty()) {
    last_ = std::move(queue_.front());
    queue_.pop_front();
  }
  return last_;
}

void FrameFeed::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  last_ = Shot();
  presence_ = 0;
}

}  // namespace dactyra::standins
