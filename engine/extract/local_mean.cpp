// Stage 2 and the means of the binarization: box means over clipped windows.
#include "stages.h"
#include "window_sums.h"

namespace dactyra {

void BoxMean(const Image& in, int radius, Image& out) {
  const int w = in.width();
  out.Allocate(w, in.height());
  // Column counts per column, and one divider per distinct count for the current row count.
  std::vector<int> counts(w);
  int widest = 0;
  for (int x = 0; x < w; ++x) {
    counts[x] = WindowColumns(x, w, radius);
    widest = std::max(widest, counts[x]);
  }
  std::vector<Divider> dividers(widest + 1);
  int divider_rows = 0;
  SlidingWindowSums<int32_t>(
      w, in.height(), radius,
      [&](int y, int32_t* values) {
        const uint8_t* row = in.row(y);
        for (int x = 0; x < w; ++x) values[x] = row[x];
      },
      [&](int y, const int32_t* sums, int rows) {
        if (rows != divider_rows) {
          divider_rows = rows;
          for (int c = 1; c <= widest; ++c) {
            const uint32_t area = static_cast<uint32_t>(rows * c);
            dividers[c] = Divider(area, 255ull * area);
          }
        }
        uint8_t* dst = out.row(y);
        for (int x = 0; x < w; ++x) {
          dst[x] = static_cast<uint8_t>(dividers[counts[x]](static_cast<uint32_t>(sums[x])));
        }
      });
}

}  // namespace dactyra
