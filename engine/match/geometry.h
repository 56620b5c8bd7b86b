// Integer rotation, scaling and rounding helpers of the matcher.
#pragma once

#include <cstdint>

namespace dactyra {

// round(10000 cos) and round(10000 sin) of direction k (k * 1.5 degrees), k = 0..239.
extern const int16_t kCos10000[240];
extern const int16_t kSin10000[240];

// num / den rounded to the nearest integer, halves away from zero; den > 0. The sign is
// taken off and put back by arithmetic: rotated coordinates change sign at random, and a
// branch on it mispredicts.
inline int32_t DivRoundHalfAway(int64_t num, int64_t den) {
  const int64_t sign = -static_cast<int64_t>(num < 0);  // 0 or all ones
  const int64_t magnitude = (num ^ sign) - sign;
  const int64_t quotient = (magnitude + den / 2) / den;
  return static_cast<int32_t>((quotient ^ sign) - sign);
}

// v modulo m in 0..m-1, also for negative v.
inline int Wrap(int v, int m) {
  const int r = v % m;
  return r < 0 ? r + m : r;
}

// Rotates (x, y) by direction d about (cx, cy), in the frame with y growing downwards.
inline void RotatePoint(int32_t& x, int32_t& y, int d, int32_t cx, int32_t cy) {
  const int64_t c = kCos10000[d];
  const int64_t s = kSin10000[d];
  const int64_t rx = x - cx;
  const int64_t ry = y - cy;
  x = cx + DivRoundHalfAway(rx * c - ry * s, 10000);
  y = cy + DivRoundHalfAway(rx * s + ry * c, 10000);
}

}  // namespace dactyra
