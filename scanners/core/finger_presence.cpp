#include "scanners/core/finger_presence.h"

namespace dactyra::scanners {
namespace {

void Add(FrameVerdict& verdict, ScannerEvent event) {
  verdict.events[verdict.event_count++] = event;
}

}  // namespace

void FingerPresence::Reset() {
  finger_ = false;
  image_counted_ = false;
  previous_ = 0;
}

FrameVerdict FingerPresence::Frame(int32_t reading, bool single_per_touch) {
  FrameVerdict verdict;
  if (reading < rules_.finger_from) {
    if (finger_) Add(verdict, kEventFingerRemoved);
    finger_ = false;
    verdict.use = FrameUse::kNoFinger;
    return verdict;
  }
  if (rules_.armed == ArmedEvent::kBeforePlaced) Add(verdict, kEventArmed);
  if (!finger_) {
    finger_ = true;
    image_counted_ = false;
    Add(verdict, kEventFingerPlaced);
  }
  if (rules_.armed == ArmedEvent::kAfterPlaced) Add(verdict, kEventArmed);
  if (single_per_touch && image_counted_) {
    verdict.use = FrameUse::kNoImage;
    return verdict;
  }
  // 64 bits: readings are the library's and may lie anywhere.
  const int64_t change = static_cast<int64_t>(reading) - previous_;
  const bool still = rules_.still_within == kAnyChange ||
                     (change <= rules_.still_within && -change <= rules_.still_within);
  previous_ = reading;
  verdict.use = still && reading >= rules_.image_from ? FrameUse::kTakeImage : FrameUse::kNoImage;
  return verdict;
}

void FingerPresence::ImageTaken(bool counts) {
  image_counted_ = counts;
}

}  // namespace dactyra::scanners
