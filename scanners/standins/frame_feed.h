// Frames of a polled sensor, one per poll. The fake sensor's player pushes each scripted
// frame (with the presence value scripted before it); the library's capture call takes
// them oldest first, and when none is new within a short while it sees the last one again,
// as a live sensor keeps showing what lies on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "scanners/standins/fake_sensor.h"

namespace dactyra::standins {

struct Shot {
  int32_t presence = 0;  // the last "presence" value scripted before the frame
  Frame frame;           // empty: nothing on the sensor
};

class FrameFeed {
 public:
  // Feeds a step of the capture script: "presence" values and frames.
  void OnStep(const Step& step);
  // The next frame, waiting up to wait_ms for one; the last frame again otherwise.
  Shot Next(int32_t wait_ms);
  // Forgets the frames (a new capture starts with an empty sensor).
  void Clear();

 private:
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<Shot> queue_;
  Shot last_;
  int32_t presence_ = 0;
};

}  // namespace dactyra::standins
