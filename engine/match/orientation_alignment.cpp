// Alignment and comparison of blocked orientation grids (cells of 16 feature units).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "match/geometry.h"
#include "match/match_core.h"

namespace dactyra {

namespace {

constexpr int kCell = 16;

int FloorDiv(int32_t v, int32_t d) {
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}

}  // namespace

void RotateOrientations(FeaturesData& data, int d, int32_t cx, int32_t cy,
                        uint8_t (&scratch)[128][128]) {
  const int w = data.orientation_width;
  const int h = data.orientation_height;
  if (w == 0 || h == 0 || d == 0) return;
  const int back = (240 - d) % 240;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int32_t x = kCell * c + kCell / 2;
      int32_t y = kCell * r + kCell / 2;
      RotatePoint(x, y, back, cx, cy);
      const int sc = FloorDiv(x, kCell);
      const int sr = FloorDiv(y, kCell);
      uint8_t value = kNoAngle;
      if (sc >= 0 && sc < w && sr >= 0 && sr < h) {
        value = data.orientations[sr][sc];
        if (value < 120) value = static_cast<uint8_t>((value + d) % 120);
      }
      scratch[r][c] = value;
    }
  }
  for (int r = 0; r < h; ++r) std::memcpy(data.orientations[r], scratch[r], w);
}

void ShiftOrientations(FeaturesData& data, int32_t dx, int32_t dy, uint8_t (&scratch)[128][128]) {
  const int w = data.orientation_width;
  const int h = data.orientation_height;
  if (w == 0 || h == 0) return;
  // Whole cells, a remainder of half a cell or more rounding away from zero.
  auto cells = [](int32_t v) {
    int32_t q = v / kCell;
    const int32_t rest = v % kCell;
    if (rest >= kCell / 2) ++q;
    if (rest <= -kCell / 2) --q;
    return q;
  };
  const int32_t sx = cells(dx);
  const int32_t sy = cells(dy);
  if (sx == 0 && sy == 0) return;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int64_t sr = static_cast<int64_t>(r) - sy;
      const int64_t sc = static_cast<int64_t>(c) - sx;
      scratch[r][c] =
          (sc >= 0 && sc < w && sr >= 0 && sr < h) ? data.orientations[sr][sc] : kNoAngle;
    }
  }
  for (int r = 0; r < h; ++r) std::memcpy(data.orientations[r], scratch[r], w);
}

void CompareOrientations(const FeaturesData& a, const FeaturesData& b, int64_t* sv, int64_t* n) {
  if (a.orientation_width == 0 || a.orientation_height == 0 || b.orientation_width == 0 ||
      b.orientation_height == 0) {
    *sv = 1;
    *n = 1;
    return;
  }
  const int w = std::min(a.orientation_width, b.orientation_width);
  const int h = std::min(a.orientation_height, b.orientation_height);
  int64_t cells = 0, sum = 0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int o1 = a.orientations[r][c];
      const int o2 = b.orientations[r][c];
      if (o1 >= 120 || o2 >= 120) continue;
      int d = std::abs(o1 - o2);
      if (d > 60) d = 120 - d;
      if (d < 5) d = 0;
      if (d > 50) d = 60;
      ++cells;
      sum += 60 - d;
    }
  }
  if (cells == 0) {
    *sv = 0;
    *n = 1;
    return;
  }
  *sv = sum;
  *n = 60 * cells;
}

}  // namespace dactyra
