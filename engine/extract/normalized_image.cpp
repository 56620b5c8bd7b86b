// Stage 3: contrast normalization. Each pixel is stretched between its local mean minus and
// plus the local mean absolute deviation, which evens out dry and wet areas of the print.
#include <cstdlib>

#include "extract/local_mean.h"
#include "extract/normalized_image.h"

namespace dactyra {

void NormalizeContrast(const Image& p, int radius, Image& s) {
  const int w = p.width(), h = p.height();
  Image deviation;
  deviation.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* pr = p.row(y);
    const uint8_t* sr = s.row(y);
    uint8_t* dr = deviation.row(y);
    for (int x = 0; x < w; ++x) dr[x] = static_cast<uint8_t>(std::abs(sr[x] - pr[x]));
  }
  Image mean_deviation;
  BoxMean(deviation, radius, mean_deviation);
  for (int y = 0; y < h; ++y) {
    const uint8_t* pr = p.row(y);
    const uint8_t* dr = mean_deviation.row(y);
    uint8_t* sr = s.row(y);
    for (int x = 0; x < w; ++x) {
      const int lo = sr[x] > dr[x] ? sr[x] - dr[x] : 0;
      const int hi = sr[x] + dr[x] < 255 ? sr[x] + dr[x] : 255;
      const int v = pr[x];
      int out;
      if (lo == hi) {
        out = v;
      } else if (v <= lo) {
        out = 0;
      } else if (v >= hi) {
        out = 255;
      } else {
        out = (v - lo) * 255 / (hi - lo);
      }
      sr[x] = static_cast<uint8_t>(out);
    }
  }
}

}  // namespace dactyra
