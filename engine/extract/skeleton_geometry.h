// Pixel geometry shared by the skeleton stages: the 8-neighbourhood, crossing numbers, the
// ridge trace step and digital straight lines. Skeleton pixels are 0 (ridge) or 255 (white).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extract/grid.h"

namespace dactyra {

struct PixelPoint {
  int x, y;
};

inline bool operator==(PixelPoint a, PixelPoint b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(PixelPoint a, PixelPoint b) {
  return !(a == b);
}

constexpr uint8_t kRidge = 0;
constexpr uint8_t kWhite = 255;

// The 8 neighbours going round: N (row above), NE, E, SE, S, SW, W, NW.
constexpr int kRoundDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kRoundDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The order in which a ridge trace prefers its next pixel: N, E, S, W, NE, SE, SW, NW.
constexpr int kTraceDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int kTraceDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

namespace detail {
// Entry c: the white-to-black transitions going round a neighbourhood whose ridge pixels
// are the set bits of c (bit i = neighbour i in the order N, NE, ..., NW).
struct CrossingTable {
  uint8_t count[256];
  constexpr CrossingTable() : count() {
    for (int c = 0; c < 256; ++c) {
      int n = 0;
      for (int i = 0; i < 8; ++i) {
        if (!((c >> i) & 1) && ((c >> ((i + 1) & 7)) & 1)) ++n;
      }
      count[c] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr CrossingTable kCrossingTable{};

int CrossingNumberAtEdge(const Image& skeleton, int x, int y);
}  // namespace detail

// The number of white-to-black transitions going round the 8 neighbours of (x, y): 1 at a
// ridge end, 2 on a ridge, 3 at a bifurcation. Pixels outside the image count as white.
inline int CrossingNumber(const Image& skeleton, int x, int y) {
  if (x <= 0 || y <= 0 || x >= skeleton.width() - 1 || y >= skeleton.height() - 1) {
    return detail::CrossingNumberAtEdge(skeleton, x, y);
  }
  const uint8_t* above = skeleton.row(y - 1) + x;
  const uint8_t* here = skeleton.row(y) + x;
  const uint8_t* below = skeleton.row(y + 1) + x;
  const int code = (above[0] == kRidge) | (above[1] == kRidge) << 1 | (here[1] == kRidge) << 2 |
                   (below[1] == kRidge) << 3 | (below[0] == kRidge) << 4 |
                   (below[-1] == kRidge) << 5 | (here[-1] == kRidge) << 6 |
                   (above[-1] == kRidge) << 7;
  return detail::kCrossingTable.count[code];
}

// The first black neighbour of (x, y) in trace order; false when there is none. Pixels
// outside the image count as white.
bool NextRidgePixel(const Image& skeleton, int x, int y, PixelPoint* next);

// Traces a ridge from its end (x, y): each step records the current pixel, makes it white
// and moves to the next ridge pixel. The trace stops after max_steps steps, when the
// current pixel's crossing number is not 1, or when it leaves the image less a one-pixel
// frame. path receives the start and every pixel reached (all white now); returns the
// number of steps. The caller restores the path with RestoreRidge.
int TraceRidgeEnd(Image& skeleton, int x, int y, int max_steps, std::vector<PixelPoint>& path);

// Makes every pixel of path black again.
void RestoreRidge(Image& skeleton, const std::vector<PixelPoint>& path);

// The points of the digital straight line from a to b, both ends included, in order from a:
// one point per step along the major axis, the minor coordinate rounded half away from zero.
void DigitalLine(PixelPoint a, PixelPoint b, std::vector<PixelPoint>& points);

// Whitens the two side neighbours of a bifurcation across a branch's first step when that
// step is vertical (left and right) or horizontal (above and below), so that the branch's
// second step cannot cut over into a neighbouring branch; Restore gives them back.
class BranchSideGuard {
 public:
  void Whiten(Image& skeleton, PixelPoint centre, PixelPoint first);
  void Restore(Image& skeleton);

 private:
  PixelPoint side_[2] = {};
  uint8_t value_[2] = {};
  bool active_ = false;
};

// The angle between two undirected orientations 0..119, folded to 0..60.
inline int OrientationAngle(int o1, int o2) {
  int a = o1 - o2;
  if (a < 0) a = -a;
  return a > 60 ? 120 - a : a;
}

}  // namespace dactyra
