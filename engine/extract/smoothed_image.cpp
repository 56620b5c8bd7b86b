// Stage 4: weighted 3 x 3 smoothing of the normalized image before orientations are taken.
#include "extract/smoothed_image.h"

namespace dactyra {

void Smooth3x3(const Image& in, Image& out) {
  const int w = in.width(), h = in.height();
  out.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = in.row(y);
    uint8_t* dst = out.row(y);
    const bool interior_row = y > 0 && y < h - 1;
    for (int x = 0; x < w; ++x) {
      if (interior_row && x > 0 && x < w - 1) {
        const uint8_t* up = in.row(y - 1);
        const uint8_t* down = in.row(y + 1);
        const int diagonal = up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
        const int side = up[x] + down[x] + mid[x - 1] + mid[x + 1];
        dst[x] = static_cast<uint8_t>((5 * diagonal + 7 * side + 72 * mid[x]) / 120);
        continue;
      }
      int sum = 4 * mid[x], total = 4;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx || dy) && in.Contains(x + dx, y + dy)) {
            sum += in.at(x + dx, y + dy);
            ++total;
          }
        }
      }
      dst[x] = static_cast<uint8_t>(sum / total);
    }
  }
}

}  // namespace dactyra
