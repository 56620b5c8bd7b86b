// The scripted sensor of a polled stand-in library and the feed of the frames it plays.
// Stand-ins are built with hidden symbols and without unique ones, so every library that
// includes this has a sensor and a feed of its own.
#pragma once

#include "scanners/standins/fake_sensor.h"
#include "scanners/standins/frame_feed.h"

namespace dactyra::standins {

inline FakeSensor& Sensor() {
  static FakeSensor sensor;
  return sensor;
}

inline FrameFeed& Feed() {
  static FrameFeed feed;
  return feed;
}

}  // namespace dactyra::standins
