// The events a scanner object raises to its clients besides images and errors.
#pragma once

#include <cstdint>

namespace dactyra::scanners {

// Scanner events raised by vendor capture loops.
enum ScannerEvent : int32_t {
  kEventArmed = 1,        // waiting for a finger
  kEventTakingImage = 2,  // an image of a present finger is being taken
  kEventFingerPlaced = 3,
  kEventFingerRemoved = 4,
  kEventDeviceStatus = 5,
};

}  // namespace dactyra::scanners
