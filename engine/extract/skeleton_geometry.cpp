#include "extract/skeleton_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace dactyra {

namespace {

bool IsRidge(const Image& skeleton, int x, int y) {
  return skeleton.Contains(x, y) && skeleton.at(x, y) == kRidge;
}

}  // namespace

namespace detail {

int CrossingNumberAtEdge(const Image& skeleton, int x, int y) {
  int code = 0;
  for (int i = 0; i < 8; ++i) {
    if (IsRidge(skeleton, x + kRoundDx[i], y + kRoundDy[i])) code |= 1 << i;
  }
  return kCrossingTable.count[code];
}

}  // namespace detail

bool NextRidgePixel(const Image& skeleton, int x, int y, PixelPoint* next) {
  for (int i = 0; i < 8; ++i) {
    const int nx = x + kTraceDx[i];
    const int ny = y + kTraceDy[i];
    if (IsRidge(skeleton, nx, ny)) {
      *next = {nx, ny};
      return true;
    }
  }
  return false;
}

int TraceRidgeEnd(Image& skeleton, int x, int y, int max_steps, std::vector<PixelPoint>& path) {
  path.clear();
  const int last_x = skeleton.width() - 2;
  const int last_y = skeleton.height() - 2;
  PixelPoint current{x, y};
  path.push_back(current);
  skeleton.at(x, y) = kWhite;
  int steps = 0;
  while (steps < max_steps) {
    if (current.x < 1 || current.y < 1 || current.x > last_x || current.y > last_y) break;
    if (CrossingNumber(skeleton, current.x, current.y) != 1) break;
    PixelPoint next;
    if (!NextRidgePixel(skeleton, current.x, current.y, &next)) break;
    current = next;
    path.push_back(current);
    skeleton.at(current.x, current.y) = kWhite;
    ++steps;
  }
  return steps;
}

void RestoreRidge(Image& skeleton, const std::vector<PixelPoint>& path) {
  for (const PixelPoint& p : path) skeleton.at(p.x, p.y) = kRidge;
}

void BranchSideGuard::Whiten(Image& skeleton, PixelPoint centre, PixelPoint first) {
  if (first.x == centre.x) {
    side_[0] = {centre.x - 1, centre.y};
    side_[1] = {centre.x + 1, centre.y};
  } else if (first.y == centre.y) {
    side_[0] = {centre.x, centre.y - 1};
    side_[1] = {centre.x, centre.y + 1};
  } else {
    return;
  }
  for (int i = 0; i < 2; ++i) {
    uint8_t& pixel = skeleton.at(side_[i].x, side_[i].y);
    value_[i] = pixel;
    pixel = kWhite;
  }
  active_ = true;
}

void BranchSideGuard::Restore(Image& skeleton) {
  if (!active_) return;
  for (int i = 0; i < 2; ++i) skeleton.at(side_[i].x, side_[i].y) = value_[i];
  active_ = false;
}

void DigitalLine(PixelPoint a, PixelPoint b, std::vector<PixelPoint>& points) {
  points.clear();
  const int dx = b.x - a.x;
  const int dy = b.y - a.y;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) {
    points.push_back(a);
    return;
  }
  auto rounded = [steps](int k, int d) {
    const int num = 2 * k * d;
    return num >= 0 ? (num + steps) / (2 * steps) : -((-num + steps) / (2 * steps));
  };
  for (int k = 0; k <= steps; ++k) {
    points.push_back({a.x + rounded(k, dx), a.y + rounded(k, dy)});
  }
}

}  // namespace dactyra
