#include "scanners/vendors/resample_700.h"

#include <algorithm>

namespace dactyra::scanners {
namespace {

struct Tap {
  int32_t first, second, fraction;  // fraction of the second in hundredths
};

// Source taps of output index i of target samples over source samples; an exact hit is
// taken as an even blend with the next sample.
Tap TapOf(int32_t i, int32_t source, int32_t target) {
  const int64_t position = static_cast<int64_t>(i) * source * 100 / target;
  Tap tap{static_cast<int32_t>(position / 100), 0, static_cast<int32_t>(position % 100)};
  if (tap.fraction == 0) tap.fraction = 50;
  tap.second = std::min(tap.first + 1, source - 1);
  return tap;
}

}  // namespace

void ConvertLargeImage(const uint8_t* pixels, int32_t width, int32_t height,
                       std::vector<uint8_t>& output, int32_t& out_width, int32_t& out_height) {
  const auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; };
  int32_t kept_height = height;
  while (kept_height > 0) {
    bool white = true;
    for (int32_t x = 0; x < width && white; ++x) white = at(x, kept_height - 1) == 255;
    if (!white) break;
    --kept_height;
  }
  int32_t kept_width = width;
  while (kept_width > 0 && kept_height > 0) {
    bool white = true;
    for (int32_t y = 0; y < kept_height && white; ++y) white = at(kept_width - 1, y) == 255;
    if (!white) break;
    --kept_width;
  }
  if (kept_height == 0) kept_width = 0;
  out_width = static_cast<int32_t>(static_cast<int64_t>(kept_width) * 500 / 700);
  out_height = static_cast<int32_t>(static_cast<int64_t>(kept_height) * 500 / 700);
  output.assign(static_cast<size_t>(out_width) * static_cast<size_t>(out_height), 0);
  if (out_width == 0 || out_height == 0) {
    out_width = out_height = 0;
    output.clear();
    return;
  }
  // The kept image turned by 180°.
  const auto turned = [&](int32_t x, int32_t y) -> int32_t {
    return at(kept_width - 1 - x, kept_height - 1 - y);
  };
  const bool halving = kept_width == 2 * out_width && kept_height == 2 * out_height;
  for (int32_t i = 0; i < out_height; ++i) {
    const Tap row = TapOf(i, kept_height, out_height);
    for (int32_t j = 0; j < out_width; ++j) {
      int32_t value;
      if (halving) {
        value = (turned(2 * j, 2 * i) + turned(2 * j + 1, 2 * i) + turned(2 * j, 2 * i + 1) +
                 turned(2 * j + 1, 2 * i + 1) + 2) /
                4;
      } else {
        const Tap column = TapOf(j, kept_width, out_width);
        const int32_t fy = row.fraction, fx = column.fraction;
        value = ((100 - fy) * (100 - fx) * turned(column.first, row.first) +
                 (100 - fy) * fx * turned(column.second, row.first) +
                 fy * (100 - fx) * turned(column.first, row.second) +
                 fy * fx * turned(column.second, row.second) + 5000) /
                10000;
      }
      output[static_cast<size_t>(i) * out_width + j] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace dactyra::scanners
