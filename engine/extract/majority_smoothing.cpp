// Stage 15: weighted 3 x 3 majority smoothing of the binary image, then removal of black
// pixels that only bridge a corner between a ridge and a diagonal neighbour.
#include <cstring>
#include <vector>

#include "extract/majority_smoothing.h"
#include "extract/neighbourhood.h"

namespace dactyra {

namespace {

// The weighted majority of pixel (x, y), with the weights of the border rows, columns and
// corners where the 3 x 3 neighbourhood is clipped.
bool MajorityWhite(const Image& p, int x, int y) {
  const int w = p.width(), h = p.height();
  auto at = [&](int i, int j) { return static_cast<int>(p.at(i, j)); };
  const bool top = y == 0, bottom = y == h - 1;
  const bool left = x == 0, right = x == w - 1;
  const int c = at(x, y);
  if (!top && !bottom && !left && !right) {
    const int diagonal = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
    return at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) + 4 * c + diagonal / 4 >= 1152;
  }
  if ((top || bottom) && !left && !right) {
    const int ny = top ? y + 1 : y - 1;
    return (at(x - 1, ny) + at(x + 1, ny)) / 2 +
               2 * (at(x - 1, y) + at(x + 1, y) + 4 * c + at(x, ny)) >=
           1920;
  }
  if ((left || right) && !top && !bottom) {
    const int nx = left ? x + 1 : x - 1;
    return (at(nx, y - 1) + at(nx, y + 1)) / 2 +
               2 * (at(x, y - 1) + at(x, y + 1) + 4 * c + at(nx, y)) >=
           1920;
  }
  const int nx = left ? x + 1 : x - 1;
  const int ny = top ? y + 1 : y - 1;
  return at(nx, ny) + 4 * (at(nx, y) + at(x, ny) + 4 * c) >= 3200;
}

void Majority(const Image& p, Image& r) {
  const int w = p.width(), h = p.height();
  r.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = r.row(y);
    if (y == 0 || y == h - 1 || w < 3) {
      for (int x = 0; x < w; ++x) dst[x] = MajorityWhite(p, x, y) ? 255 : 0;
      continue;
    }
    dst[0] = MajorityWhite(p, 0, y) ? 255 : 0;
    // Inside the image: the same sums on row pointers, in a loop without branches.
    const uint8_t* up = p.row(y - 1);
    const uint8_t* mid = p.row(y);
    const uint8_t* down = p.row(y + 1);
    for (int x = 1; x < w - 1; ++x) {
      const int diagonal = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
      const int sum = mid[x - 1] + mid[x + 1] + up[x] + down[x] + 4 * mid[x] + (diagonal >> 2);
      dst[x] = sum >= 1152 ? 255 : 0;
    }
    dst[w - 1] = MajorityWhite(p, w - 1, y) ? 255 : 0;
  }
}

// Neighbour offsets of the four diagonal candidates with their two side pixels.
struct Corner {
  int dx, dy;
};
constexpr Corner kCorners[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

int CodeAt(const Image& r, int x, int y) {
  return NeighbourhoodCode(r.row(y - 1), r.row(y), r.row(y + 1), x);
}

void Cleanup(Image& r) {
  const int w = r.width(), h = r.height();
  if (w < 3 || h < 3) return;
  // Rows y - 1, y and y + 1 as they were before the pass.
  std::vector<uint8_t> copies(3 * static_cast<size_t>(w));
  uint8_t* up = copies.data();
  uint8_t* mid = up + w;
  uint8_t* down = mid + w;
  std::memcpy(up, r.row(0), w);
  std::memcpy(mid, r.row(1), w);
  for (int y = 1; y < h - 1; ++y) {
    std::memcpy(down, r.row(y + 1), w);
    for (int x = 1; x < w - 1; ++x) {
      if (r.at(x, y) != 0) continue;
      const int code = NeighbourhoodCode(up, mid, down, x);
      if (__builtin_popcount(code) < 4) continue;
      const uint8_t* rows[3] = {up, mid, down};
      auto black = [&](int dx, int dy) { return rows[1 + dy][x + dx] == 0; };
      const Corner* corner = nullptr;
      for (const Corner& c : kCorners) {
        if (black(c.dx, c.dy) && !black(0, c.dy) && !black(c.dx, 0)) {
          corner = &c;
          break;
        }
      }
      if (corner == nullptr) continue;
      const int dxp = x + corner->dx, dyp = y + corner->dy;
      if (dxp <= 0 || dyp <= 0 || dxp >= w - 1 || dyp >= h - 1) continue;
      // The code without D and its two side pixels.
      int masked = code;
      auto clear = [&](int dx, int dy) {
        static constexpr int kBits[3][3] = {{128, 1, 2}, {64, 0, 4}, {32, 16, 8}};
        masked &= ~kBits[1 + dy][1 + dx];
      };
      clear(corner->dx, corner->dy);
      clear(0, corner->dy);
      clear(corner->dx, 0);
      if (!ThinningDeletes(255 - masked)) continue;
      r.at(x, y) = 255;
      if (ThinningDeletes(CodeAt(r, dxp, dyp))) continue;
      if (__builtin_popcount(CodeAt(r, dxp, dyp)) == 1) r.at(x, y) = 0;
    }
    uint8_t* recycled = up;
    up = mid;
    mid = down;
    down = recycled;
  }
}

}  // namespace

void MajoritySmooth(const Image& p, Image& r) {
  Majority(p, r);
  Cleanup(r);
}

}  // namespace dactyra
