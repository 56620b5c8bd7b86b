// A rigid motion that carries the candidate print's frame onto the probe's, in integers: the
// rotation as cosine and sine scaled by 2^14 with its angle in direction units, and the shift
// in feature units.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/tables.h"
#include "match/geometry.h"

namespace dactyra::accurate {

constexpr int kUnitShift = 14;
constexpr int32_t kUnit = 1 << kUnitShift;  // scale of the motion's cosine and sine

// v / kUnit rounded to the nearest integer, halves upwards: a shift, since matching moves
// every minutia of every candidate many times. (Right shifts of negative numbers are
// arithmetic on every compiler the engine is built with.)
inline int32_t Unscale(int64_t v) {
  return static_cast<int32_t>((v + (kUnit >> 1)) >> kUnitShift);
}

struct Motion {
  int32_t cos = kUnit, sin = 0;
  int32_t rotation = 0;  // angle of (cos, sin), 0..239
  int32_t tx = 0, ty = 0;
};

// v / kUnit rounded to the nearest integer, halves away from zero (DivRoundHalfAway by kUnit):
// a negative v rounds a half down, which one less added before the floor does.
inline int32_t UnscaleHalfAway(int64_t v) {
  return static_cast<int32_t>((v + (kUnit >> 1) - static_cast<int64_t>(v < 0)) >> kUnitShift);
}

// p' = R p + t.
inline void MoveToProbe(const Motion& m, int32_t x, int32_t y, int32_t& out_x, int32_t& out_y) {
  out_x = UnscaleHalfAway(static_cast<int64_t>(m.cos) * x - static_cast<int64_t>(m.sin) * y) + m.tx;
  out_y = UnscaleHalfAway(static_cast<int64_t>(m.sin) * x + static_cast<int64_t>(m.cos) * y) + m.ty;
}

// p = R^T (p' - t).
inline void MoveToCandidate(const Motion& m, int32_t x, int32_t y, int32_t& out_x, int32_t& out_y) {
  const int64_t dx = static_cast<int64_t>(x) - m.tx;
  const int64_t dy = static_cast<int64_t>(y) - m.ty;
  out_x = Unscale(m.cos * dx + m.sin * dy);
  out_y = Unscale(m.cos * dy - m.sin * dx);
}

// The motion's shift set so that it carries candidate point (bx, by) onto probe point (ax, ay).
inline void ShiftThrough(Motion& m, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  m.tx = 0;
  m.ty = 0;
  int32_t x, y;
  MoveToProbe(m, bx, by, x, y);
  m.tx = ax - x;
  m.ty = ay - y;
}

// The motion that turns by `rotation` direction units and carries candidate point (bx, by)
// onto probe point (ax, ay).
inline Motion MotionThrough(int32_t rotation, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  Motion m;
  m.rotation = Wrap(rotation, kFullTurn);
  m.cos = DivRoundHalfAway(static_cast<int64_t>(kCos10000[m.rotation]) * kUnit, 10000);
  m.sin = DivRoundHalfAway(static_cast<int64_t>(kSin10000[m.rotation]) * kUnit, 10000);
  ShiftThrough(m, ax, ay, bx, by);
  return m;
}

// floor(sqrt(v)) for v below 2^62: the double-precision root, then made exact in integers
// (it is off by at most one there), so that the result is the same on every processor.
inline uint64_t SquareRootFloor(uint64_t v) {
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  root -= root * root > v ? 1 : 0;
  root += (root + 1) * (root + 1) <= v ? 1 : 0;
  return root;
}

}  // namespace dactyra::accurate
