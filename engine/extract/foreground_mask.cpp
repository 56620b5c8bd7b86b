// Stage 11: the foreground mask (bit 7 of S set on background pixels) and the image quality,
// the mean ridge clarity of the foreground.
#include <vector>

#include "extract/foreground_mask.h"
#include "extract/orientation_image.h"
#include "extract/window_sums.h"

namespace dactyra {

int ComputeForegroundMask(const Image& clarity, const ExtractionParams& params,
                          const PixelPoint* singular_points, int singular_count, Image& s) {
  const int w = clarity.width(), h = clarity.height();
  const int radius = params.mask_radius < 0 ? 0 : params.mask_radius;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const int64_t needed = side * side / 2;
  const int level = params.coherence_level;
  const int64_t keep =
      static_cast<int64_t>(params.singular_keep_radius) * params.singular_keep_radius;
  int64_t clarity_sum = 0, foreground = 0;
  SlidingWindowSums<int32_t>(
      w, h, radius,
      [&](int y, int32_t* values) {
        const uint8_t* row = clarity.row(y);
        for (int x = 0; x < w; ++x) values[x] = row[x] > level ? 1 : 0;
      },
      [&](int y, const int32_t* counts, int) {
        const uint8_t* cr = clarity.row(y);
        uint8_t* sr = s.row(y);
        for (int x = 0; x < w; ++x) {
          bool inside = counts[x] > needed;
          for (int i = 0; !inside && i < singular_count; ++i) {
            const int64_t dx = x - singular_points[i].x, dy = y - singular_points[i].y;
            inside = dx * dx + dy * dy < keep;
          }
          if (inside) {
            clarity_sum += cr[x];
            ++foreground;
          } else {
            sr[x] |= kBackgroundBit;
          }
        }
      });
  return foreground == 0 ? 0 : static_cast<int>(clarity_sum / foreground);
}

}  // namespace dactyra
