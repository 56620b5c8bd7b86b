// Stage 2 and the means of the binarization: box means over clipped windows.
#include "stages.h"
#include "window_sums.h"

namespace dactyra {

void BoxMean(const Image& in, int radius, Image& out) {
  const int w = in.width();
  out.Resize(w, in.height());
  std::vector<int> counts(w);
  for (int x = 0; x < w; ++x) counts[x] = WindowColumns(x, w, radius);
  SlidingWindowSums<int32_t>(
      w, in.height(), radius,
      [&](int y, int32_t* values) {
        const uint8_t* row = in.row(y);
        for (int x = 0; x < w; ++x) values[x] = row[x];
      },
      [&](int y, const int32_t* sums, int rows) {
        uint8_t* dst = out.row(y);
        for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(sums[x] / (rows * counts[x]));
      });
}

}  // namespace dactyra
