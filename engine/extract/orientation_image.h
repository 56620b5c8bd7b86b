// The pixel orientation image S that the later stages share: the ridge orientation of each
// pixel in direction units, 0 .. kHalfTurn - 1 (a ridge and its opposite direction are the
// same orientation), kHalfTurn and more where there is none, and kBackgroundBit set on the
// pixels outside the foreground mask.
#pragma once

#include <cstdint>

#include "common/tables.h"

namespace dactyra {

constexpr uint8_t kBackgroundBit = 0x80;
constexpr uint8_t kOrientationBits = 0x7F;

inline bool IsBackground(uint8_t s) {
  return (s & kBackgroundBit) != 0;
}

// The orientation of an S value without its background bit.
inline int OrientationOf(uint8_t s) {
  return s & kOrientationBits;
}

}  // namespace dactyra
