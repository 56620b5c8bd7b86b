// Finger placed, still and removed, decided in one place for every reader whose capture
// loop polls frames. The loop reports what each frame shows as a reading (the share of the
// window a print covers, the library's presence value, or kFingerSeen / kNoFingerSeen from
// a library that only says yes or no); the reader's rules say from which reading a finger
// is there, when it lies still enough for an image, and where the armed event goes. One
// image per touch is kept here too: once the loop says an image counted, the rest of the
// touch gives none.
#pragma once

#include <cstdint>
#include <limits>

#include "scanners/core/scanner_events.h"

namespace dactyra::scanners {

// still_within for readers that take an image from any frame with a finger.
constexpr int32_t kAnyChange = std::numeric_limits<int32_t>::max();
// Readings of a library that only says whether it sees a finger (rules keep finger_from 1).
constexpr int32_t kNoFingerSeen = 0;
constexpr int32_t kFingerSeen = 1;

// Where a frame with a finger raises kEventArmed.
enum class ArmedEvent {
  kNever,         // the loop arms once, before the first frame
  kBeforePlaced,  // on every frame with a finger, ahead of finger placed
  kAfterPlaced,   // on every frame with a finger, after finger placed
};

struct PresenceRules {
  // A reading at or above this shows a finger.
  int32_t finger_from = kFingerSeen;
  // The finger lies still when the reading moved by at most this much since the previous
  // frame that was judged for an image.
  int32_t still_within = kAnyChange;
  // An image also needs at least this reading.
  int32_t image_from = 0;
  ArmedEvent armed = ArmedEvent::kNever;
  // Trace lines for the placing (written before its event) and the lifting (after it).
  const char* placed_trace = nullptr;
  const char* removed_trace = nullptr;
};

// What a frame is good for.
enum class FrameUse {
  kNoFinger,
  kNoImage,    // a finger, but not still yet, or its touch has had its image
  kTakeImage,  // take the image; then say whether it counted (ImageTaken)
};

// The events one frame raises, in order, and its use.
struct FrameVerdict {
  ScannerEvent events[2] = {};
  int32_t event_count = 0;
  FrameUse use = FrameUse::kNoFinger;
};

// The state of one reader's touches. Used by its capture thread only.
class FingerPresence {
 public:
  explicit FingerPresence(const PresenceRules& rules = {}) : rules_(rules) {}

  const PresenceRules& Rules() const { return rules_; }

  // No finger, no image and no earlier reading.
  void Reset();
  FrameVerdict Frame(int32_t reading, bool single_per_touch);
  // After a kTakeImage frame: whether its image counts as the touch's one image.
  void ImageTaken(bool counts);

 private:
  PresenceRules rules_;
  bool finger_ = false;
  bool image_counted_ = false;  // during this touch
  int32_t previous_ = 0;        // reading of the last frame judged for an image
};

}  // namespace dactyra::scanners
