// The engine's constant lookup tables and the integer geometry built on them. Angles are in
// 1.5-degree units: directions 0..239, undirected orientations 0..119.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace dactyra {

// A full turn and a half turn in direction units; undirected orientations repeat after a
// half turn.
constexpr int kFullTurn = 240;
constexpr int kHalfTurn = 120;

// Entry e + 50 f: round(atan2(f, e) in degrees / 1.5), 0..60; entry (0, 0) is 60.
extern const uint8_t kArctan50[2500];
// Entry e + 50 f: round(atan2(f, e) in degrees / 3), 0..30 (half angles for orientation
// fields); entry (0, 0) is 30.
extern const uint8_t kOrientationArctan50[2500];

namespace detail {
struct SquareTable {
  int32_t values[256];
  constexpr SquareTable() : values() {
    for (int k = 0; k < 256; ++k) values[k] = k * k;
  }
};
inline constexpr SquareTable kSquareTable{};
}  // namespace detail

// k * k for k in 0..255.
inline int32_t Square(int k) {
  return detail::kSquareTable.values[k];
}

// floor(sqrt(v)) for v in 0..65535; 255 above that (and for negative v).
// The square root of a double is correctly rounded, so for integers this small it never
// rounds up to the next integer and its truncation is exact.
inline int IntSqrtFloor(int32_t v) {
  if (v < 0 || v > 65535) return 255;
  return static_cast<int>(std::sqrt(static_cast<double>(v)));
}

// The nearest integer to sqrt(v), at most 255 (results are bytes): 255 for 65281..65535
// and for arguments above 65535.
inline int IntSqrtRound(int32_t v) {
  if (v < 0 || v > 65535) return 255;
  const int r = IntSqrtFloor(v);
  return v - r * r > r && r < 255 ? r + 1 : r;
}

// The direction from (0, 0) to (dx, dy), y growing downwards, as 0..239.
inline int Direction(int dx, int dy) {
  int e = std::abs(dx);
  int f = std::abs(dy);
  const int larger = e > f ? e : f;
  if (larger >= 50) {
    e = (e * 49 + larger / 2) / larger;
    f = (f * 49 + larger / 2) / larger;
  }
  const int a = kArctan50[e + 50 * f];
  int direction;
  if (dx > 0) {
    direction = dy >= 0 ? a : 240 - a;
  } else {
    direction = dy <= 0 ? 120 + a : 120 - a;
  }
  return direction == 240 ? 0 : direction;
}

// Direction(dx, dy) without a branch on the quadrant or the scale, for the pair tables,
// whose signs and sizes follow no pattern. The two scaled coordinates are quotients of
// integers below 2^37 by a divisor below 2^31: their double quotients truncate exactly as
// the integer division does, since a quotient below 50 that is not an integer lies at least
// 2^-31 from one and a double resolves it to 2^-46.
inline int DirectionBranchFree(int dx, int dy) {
  const int e = std::abs(dx);
  const int f = std::abs(dy);
  const int larger = e > f ? e : f;
  const double divisor = larger > 0 ? larger : 1;
  const double rounding = larger / 2;
  const int scaled_e = static_cast<int>((e * 49.0 + rounding) / divisor);
  const int scaled_f = static_cast<int>((f * 49.0 + rounding) / divisor);
  const bool scale = larger >= 50;
  const int a = kArctan50[(scale ? scaled_e : e) + 50 * (scale ? scaled_f : f)];
  // Right half: a below the x axis, 240 - a above it; left half: 120 + a, or 120 - a.
  // Flip and base as arithmetic on the comparisons: a conditional here mispredicts a third of
  // the time, since pair directions fall in every quadrant alike.
  const int right = dx > 0;
  const int flip = (right & (dy < 0)) | ((right ^ 1) & (dy > 0));
  const int sign = -flip;  // 0 or all ones
  const int base = 120 * (right ^ 1) + 240 * (right & flip);
  const int direction = base + ((a ^ sign) - sign);
  return direction == 240 ? 0 : direction;
}

// dir(A, B): the direction from A to B.
inline int Direction(int ax, int ay, int bx, int by) {
  return Direction(bx - ax, by - ay);
}

// The angle between two directions, 0..120.
inline int AngleBetween(int d1, int d2) {
  const int a = std::abs(d1 - d2);
  return a > kHalfTurn ? kFullTurn - a : a;
}

// dist(A, B) of minutia pairs: floor of the Euclidean distance made odd (0 and 1 give 1,
// 2 and 3 give 3), at most 255.
inline int PairDistance(int dx, int dy) {
  int adx = std::abs(dx);
  int ady = std::abs(dy);
  if (adx > 255) adx = 255;
  if (ady > 255) ady = 255;
  const int32_t sum = Square(adx) + Square(ady);
  if (sum > 65535) return 255;
  const int d = IntSqrtFloor(sum);
  return (d % 2 == 0) ? d + 1 : d;
}

}  // namespace dactyra
