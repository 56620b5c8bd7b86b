// The gradient operator and the rules that turn summed gradient moments into a ridge
// orientation and a coherence (clarity) value, shared by the block field, the pixel field and
// the directional smoothing of the binary image.
#pragma once

#include <cstdint>

#include <type_traits>
#include <vector>

#include "common/tables.h"
#include "extract/grid.h"
#include "extract/window_sums.h"

namespace dactyra {

// Gradients of one interior row y of `rows` (three row pointers: y - 1, y, y + 1) for
// columns 1 .. width - 2; columns 0 and width - 1 get 0.
inline void RowGradients(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int width,
                         int32_t* gx, int32_t* gy) {
  gx[0] = gy[0] = 0;
  for (int x = 1; x < width - 1; ++x) {
    gx[x] = 4 * (mid[x + 1] - mid[x - 1]) + down[x + 1] + up[x + 1] - down[x - 1] - up[x - 1];
    gy[x] = 4 * (down[x] - up[x]) + down[x + 1] + down[x - 1] - up[x + 1] - up[x - 1];
  }
  if (width > 1) gx[width - 1] = gy[width - 1] = 0;
}

// The ridge orientation 0..119 from (scaled) moments: the dominant gradient orientation
// turned by 90 degrees.
inline int RidgeOrientation(int64_t sxx, int64_t syy, int64_t sxy) {
  int64_t t = sxx > syy ? sxx - syy : syy - sxx;
  int64_t a = sxy < 0 ? -2 * sxy : 2 * sxy;
  if (t >= 50 || a >= 50) {
    // Both terms scaled to 0..49 by the larger one, with rounding: the larger becomes 49
    // exactly, so only the smaller needs a division.
    const int64_t larger = t > a ? t : a;
    const int64_t smaller = t > a ? a : t;
    int64_t scaled;
    if (larger <= INT32_MAX / 49) {  // the same quotient in 32 bits, which divides faster
      const int32_t l32 = static_cast<int32_t>(larger);
      scaled = (static_cast<int32_t>(smaller) * 49 + l32 / 2) / l32;
    } else {
      scaled = (smaller * 49 + larger / 2) / larger;
    }
    if (t >= a) {
      t = 49;
      a = scaled;
    } else {
      t = scaled;
      a = 49;
    }
  }
  int b = kOrientationArctan50[t + 50 * a];  // 0..30
  if (syy >= sxx) {
    b = sxy > 0 ? 60 - b : 60 + b;
  } else if (sxy < 0) {
    b = 120 - b;
  }
  // b is 0..120, where 120 is the same orientation as 0; turned by 60 into 0..119.
  return b >= 60 ? b - 60 : b + 60;
}

// Coherence 0..255 of moments already divided down to Cx, Cy, Cxy (per-pixel mean squares
// over 36); weak fields (too little energy for the threshold) give 0.
inline int Coherence(int64_t cx, int64_t cy, int64_t cxy, int energy_threshold) {
  const int64_t c = (cx >> 2) + (cy >> 2);
  if (cx + cy < static_cast<int64_t>(energy_threshold) * energy_threshold) return 0;
  const int64_t c2 = c * c / 65025;
  if (c2 == 0) return 0;
  const int64_t g = (cxy >> 2) * 2;
  const int64_t d = (cx >> 2) - (cy >> 2);
  const int64_t energy = g * g + d * d;
  const int64_t ratio = energy <= UINT32_MAX && c2 <= UINT32_MAX
                            ? static_cast<uint32_t>(energy) / static_cast<uint32_t>(c2)
                            : energy / c2;
  // Ratios from 65281 to 65535 round up to 256: the value must still fit its byte.
  const int root = IntSqrtRound(ratio > 65535 ? 65536 : static_cast<int32_t>(ratio));
  return root > 255 ? 255 : root;
}

// Gradient moments of one pixel or window.
template <typename T>
struct MomentSums {
  T xx = 0, yy = 0, xy = 0;
  MomentSums& operator+=(const MomentSums& m) {
    xx += m.xx;
    yy += m.yy;
    xy += m.xy;
    return *this;
  }
  MomentSums& operator-=(const MomentSums& m) {
    xx -= m.xx;
    yy -= m.yy;
    xy -= m.xy;
    return *this;
  }
};
using Moments = MomentSums<int64_t>;

// The window means of one image row, one array per moment.
struct MomentRow {
  const int32_t* xx;
  const int32_t* yy;
  const int32_t* xy;
};

// RidgeOrientation of every pixel of a row of window means (each moment at most
// kMaxGradientProduct in magnitude) into out; with vector instructions where switched on.
void RidgeOrientationRow(const MomentRow& means, int width, uint8_t* out);
// Coherence of every pixel of a row of window means, each moment first divided by 36.
void CoherenceRow(const MomentRow& means, int width, int energy_threshold, uint8_t* out);

namespace detail {

// The rounded window means of WindowMomentsWith for 32-bit sums over windows of 2 half + 1
// pixels, with vector instructions where they are switched on; returns the number of leading
// pixels done (0 when none), the rest are left to the portable loop.
int MomentMeansRowVector(const MomentRow& sums, int width, int32_t half, int32_t* xx, int32_t* yy,
                         int32_t* xy);

// Per-column moment sums, one array per moment.
template <typename T>
struct MomentColumns {
  explicit MomentColumns(int width) : xx(width), yy(width), xy(width) {}
  std::vector<T> xx, yy, xy;
};

// The largest gradient product: |gx|, |gy| <= 6 * 255.
constexpr int64_t kMaxGradientProduct = 1530 * 1530;

// Adds (sign 1) or subtracts (sign -1) the gradient products of row y of `image` to the
// column sums; the outermost rows have no gradients.
template <typename T>
void AddRowProducts(const Image& image, int y, int sign, int32_t* gx, int32_t* gy,
                    MomentColumns<T>& columns) {
  const int w = image.width();
  if (y == 0 || y == image.height() - 1) return;
  RowGradients(image.row(y - 1), image.row(y), image.row(y + 1), w, gx, gy);
  T* xx = columns.xx.data();
  T* yy = columns.yy.data();
  T* xy = columns.xy.data();
  if (sign > 0) {
    for (int x = 0; x < w; ++x) {
      xx[x] += gx[x] * gx[x];
      yy[x] += gy[x] * gy[x];
      xy[x] += gx[x] * gy[x];
    }
  } else {
    for (int x = 0; x < w; ++x) {
      xx[x] -= gx[x] * gx[x];
      yy[x] -= gy[x] * gy[x];
      xy[x] -= gx[x] * gy[x];
    }
  }
}

template <typename T, typename Emit>
void WindowMomentsWith(const Image& image, int radius, Emit emit) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return;
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  const int64_t area = side * side;
  const Divider divide(static_cast<uint32_t>(area),
                       static_cast<uint64_t>(area * kMaxGradientProduct + area / 2));
  std::vector<int32_t> gx(w), gy(w);
  // Column sums over the window's rows, then window sums of the current row, one array
  // per moment so that the loops run over plain arrays.
  MomentColumns<T> columns(w), sums(w);
  std::vector<int32_t> mean_xx(w), mean_yy(w), mean_xy(w);
  const MomentRow means{mean_xx.data(), mean_yy.data(), mean_xy.data()};
  for (int y = 0; y < radius && y < h; ++y)
    AddRowProducts(image, y, 1, gx.data(), gy.data(), columns);
  for (int y = 0; y < h; ++y) {
    if (y + radius < h) AddRowProducts(image, y + radius, 1, gx.data(), gy.data(), columns);
    if (y - radius - 1 >= 0)
      AddRowProducts(image, y - radius - 1, -1, gx.data(), gy.data(), columns);
    RowWindowSums(columns.xx.data(), w, radius, sums.xx.data());
    RowWindowSums(columns.yy.data(), w, radius, sums.yy.data());
    RowWindowSums(columns.xy.data(), w, radius, sums.xy.data());
    // Means of at most kMaxGradientProduct in magnitude: they fit 32 bits.
    int x = 0;
    if constexpr (std::is_same_v<T, int32_t>) {
      x = MomentMeansRowVector({sums.xx.data(), sums.yy.data(), sums.xy.data()}, w,
                               static_cast<int32_t>(area / 2), mean_xx.data(), mean_yy.data(),
                               mean_xy.data());
    }
    for (; x < w; ++x) {
      mean_xx[x] = static_cast<int32_t>(divide(static_cast<uint64_t>(sums.xx[x] + area / 2)));
      mean_yy[x] = static_cast<int32_t>(divide(static_cast<uint64_t>(sums.yy[x] + area / 2)));
      // Rounded like the others, then truncated towards zero.
      const int64_t xy = static_cast<int64_t>(sums.xy[x]) + area / 2;
      mean_xy[x] = xy >= 0 ? static_cast<int32_t>(divide(static_cast<uint64_t>(xy)))
                           : -static_cast<int32_t>(divide(static_cast<uint64_t>(-xy)));
    }
    emit(y, means);
  }
}

}  // namespace detail

// Window means of the gradient moments of `image` around every pixel: the window is clipped
// to the image but the sums are always divided by the full window area, with rounding.
// emit(y, const MomentRow& means) receives one row at a time.
template <typename Emit>
void WindowMoments(const Image& image, int radius, Emit emit) {
  radius = std::clamp(radius, 0, std::max(image.width(), image.height()));
  const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
  // 32-bit sums while a whole window of the largest products fits.
  if (side * side * detail::kMaxGradientProduct <= INT32_MAX) {
    detail::WindowMomentsWith<int32_t>(image, radius, emit);
  } else {
    detail::WindowMomentsWith<int64_t>(image, radius, emit);
  }
}

}  // namespace dactyra
