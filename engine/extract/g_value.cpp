#include "extract/g_value.h"
#include "extract/orientation_image.h"

#include <vector>

namespace dactyra {

uint8_t ComputeG(const Image& binary_double, const Image& s_double) {
  const int width = binary_double.width();
  const int height = binary_double.height();
  int64_t foreground = 0;
  int64_t border = 0;
  // Vertical sums of three pixels for the current row; a 3 x 3 sum is three of them.
  std::vector<int> column(width > 0 ? width : 0);
  for (int y = 1; y < height - 1; ++y) {
    const uint8_t* above = binary_double.row(y - 1);
    const uint8_t* here = binary_double.row(y);
    const uint8_t* below = binary_double.row(y + 1);
    const uint8_t* mask = s_double.row(y);
    for (int x = 0; x < width; ++x) column[x] = above[x] + here[x] + below[x];
    for (int x = 1; x < width - 1; ++x) {
      if (IsBackground(mask[x])) continue;
      ++foreground;
      const int sum = column[x - 1] + column[x] + column[x + 1];
      if (sum >= 9 && sum <= 2286) ++border;
    }
  }
  if (foreground == 0) return 0;
  return static_cast<uint8_t>(border * 255 / foreground);
}

}  // namespace dactyra
