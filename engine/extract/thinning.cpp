// Stage 17: thinning of the binary ridges to a one-pixel skeleton by two alternating
// sub-iterations that peel the ridge borders from opposite sides.
#include <cstring>
#include <vector>

#include "neighbourhood.h"
#include "thinning.h"

namespace dactyra {

namespace {

// One sub-iteration; returns whether any pixel was deleted.
bool SubIteration(Image& r, const Image& before, bool rotated, std::vector<uint8_t>& done) {
  const int w = r.width(), h = r.height();
  bool deleted = false;
  for (int y = 1; y < h - 1; ++y) {
    if (done[y]) continue;
    done[y] = 1;
    const uint8_t* up = before.row(y - 1);
    const uint8_t* mid = before.row(y);
    const uint8_t* down = before.row(y + 1);
    uint8_t* out = r.row(y);
    for (int x = 1; x < w - 1; ++x) {
      if (mid[x] != 0) continue;
      int code = NeighbourhoodCode(up, mid, down, x);
      if (rotated) code = RotatedCode(code);
      if (ThinningDeletes(code)) {
        out[x] = 255;
        done[y] = 0;
        deleted = true;
      }
    }
  }
  return deleted;
}

}  // namespace

void Thin(Image& r, int max_passes, bool first_only) {
  const int h = r.height();
  std::vector<uint8_t> done_first(h, 0), done_second(h, 0);
  Image before;
  before.Allocate(r.width(), h);
  for (int pass = 0; pass < max_passes; ++pass) {
    std::memcpy(before.data(), r.data(), static_cast<size_t>(r.width()) * h);
    bool deleted = SubIteration(r, before, false, done_first);
    if (!first_only) {
      std::memcpy(before.data(), r.data(), static_cast<size_t>(r.width()) * h);
      deleted = SubIteration(r, before, true, done_second) || deleted;
    }
    if (!deleted) break;
  }
}

}  // namespace dactyra
