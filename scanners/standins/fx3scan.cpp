// Stand-in for the Biometrika scan engine (libfx3scan.so): the scripted sensor that
// libfx3.so reads its frames from. Its script is libfx3scan.script.
#include "scanners/standins/frame_feed.h"

using dactyra::standins::FakeSensor;
using dactyra::standins::FrameFeed;

extern "C" __attribute__((visibility("default"))) FakeSensor* FX3SCAN_Sensor() {
  static FakeSensor sensor;
  return &sensor;
}

extern "C" __attribute__((visibility("default"))) FrameFeed* FX3SCAN_Feed() {
  static FrameFeed feed;
  return &feed;
}
