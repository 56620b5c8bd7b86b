// Stage 13: binarization of the smoothed image. The adaptive variant first estimates how
// much of the neighbourhood lies on ridge borders (the ridge-edge density); dense, clean
// areas get a small window and sparse or noisy areas a larger one.
#include <algorithm>
#include <vector>

#include "extract/binarized_image.h"
#include "extract/local_mean.h"
#include "extract/orientation_image.h"
#include "extract/resampling.h"
#include "extract/window_sums.h"

namespace dactyra {

namespace {

// Percent factors for o = 0..30; orientations across the pixel grid cross fewer pixels per
// ridge border than axis-parallel ones, which the factor compensates.
constexpr uint8_t kDensityFactorHalf[31] = {100, 100, 100, 99, 99, 99, 98, 97, 96, 95, 95,
                                            93,  92,  91,  90, 89, 88, 87, 86, 85, 84, 83,
                                            82,  81,  80,  79, 79, 79, 78, 78, 78};

// Divisors up to this bound give exact quotients of at most 255 in single precision (see
// BoxMean).
constexpr int kMaxFloatDivisor = 65536;

// Vertical sums of three rows.
void ColumnSums3(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int width,
                 uint16_t* sums) {
  for (int x = 0; x < width; ++x) sums[x] = static_cast<uint16_t>(up[x] + mid[x] + down[x]);
}

// 3 x 3 majority of a binary image (five or more white pixels give white); the outermost
// rows and columns become white.
void Majority3x3(const Image& in, Image& out) {
  const int w = in.width(), h = in.height();
  out.Resize(w, h, 255);
  std::vector<uint16_t> columns(w);
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* up = in.row(y - 1);
    const uint8_t* mid = in.row(y);
    const uint8_t* down = in.row(y + 1);
    uint8_t* dst = out.row(y);
    ColumnSums3(up, mid, down, w, columns.data());
    for (int x = 1; x < w - 1; ++x) {
      const int sum = columns[x - 1] + columns[x] + columns[x + 1];
      dst[x] = sum >= 1152 ? 255 : 0;
    }
  }
}

// Row y's foreground pixels (background bit of S clear) and mixed pixels (foreground with both
// black and white in their 3 x 3 neighbourhood of u), as 0 or 1 each; the outermost rows and
// columns count as neither.
void EdgeRow(const Image& u, const Image& v, int y, uint16_t* sums3, uint8_t* foreground,
             uint8_t* mixed) {
  const int w = u.width();
  std::fill(foreground, foreground + w, 0);
  std::fill(mixed, mixed + w, 0);
  if (y == 0 || y == u.height() - 1) return;
  ColumnSums3(u.row(y - 1), u.row(y), u.row(y + 1), w, sums3);
  const uint8_t* vr = v.row(y);
  for (int x = 1; x < w - 1; ++x) {
    const int sum = sums3[x - 1] + sums3[x] + sums3[x + 1];
    const int inside = vr[x] < kBackgroundBit;    // background bit clear
    const int edge = (sum >= 9) & (sum <= 2286);  // neither all black nor all white
    foreground[x] = static_cast<uint8_t>(inside);
    mixed[x] = static_cast<uint8_t>(inside & edge);
  }
}

// Ridge-edge density (0..255) of every pixel of the double-size binary image u, counted over
// the foreground of v (double-size S).
void EdgeDensity(const Image& u, const Image& v, int radius, Image& density) {
  const int w = u.width(), h = u.height();
  density.Allocate(w, h);
  if (w <= 0 || h <= 0) return;
  const int r = std::clamp(radius, 0, std::max(w, h));
  uint8_t factors[kOrientationBits + 1];
  for (int o = 0; o <= kOrientationBits; ++o) factors[o] = static_cast<uint8_t>(DensityFactor(o));
  // Column counts over the window's rows and window counts of the current row.
  std::vector<uint16_t> sums3(w);
  std::vector<int32_t> foreground_columns(w), mixed_columns(w);
  std::vector<int32_t> foreground(w), mixed(w), ratios(w);
  // Each row's pixels are found once, when the row enters the window, and kept until it
  // leaves: rows y + r and y - r - 1 lie 2 r + 1 apart, so 2 r + 2 rows of them suffice (as
  // many as the image has, when fewer).
  const int kept_rows = static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(r) + 2, h));
  std::vector<uint8_t> row_foreground(static_cast<size_t>(kept_rows) * w);
  std::vector<uint8_t> row_mixed(static_cast<size_t>(kept_rows) * w);
  // mixed * 255 / foreground: mixed <= foreground, so the quotient is at most 255, exact in
  // single precision while a window holds at most kMaxFloatDivisor pixels.
  const int64_t side = 2 * static_cast<int64_t>(r) + 1;
  const bool float_division = side * side <= kMaxFloatDivisor;
  auto enter = [&](int y) {
    const size_t at = static_cast<size_t>(y % kept_rows) * w;
    EdgeRow(u, v, y, sums3.data(), &row_foreground[at], &row_mixed[at]);
    for (int x = 0; x < w; ++x) {
      foreground_columns[x] += row_foreground[at + x];
      mixed_columns[x] += row_mixed[at + x];
    }
  };
  auto leave = [&](int y) {
    const size_t at = static_cast<size_t>(y % kept_rows) * w;
    for (int x = 0; x < w; ++x) {
      foreground_columns[x] -= row_foreground[at + x];
      mixed_columns[x] -= row_mixed[at + x];
    }
  };
  // Both in one pass over the columns (the two rows' slots differ: they lie 2 r + 1 apart).
  auto enter_and_leave = [&](int entering, int leaving) {
    const size_t in = static_cast<size_t>(entering % kept_rows) * w;
    const size_t out = static_cast<size_t>(leaving % kept_rows) * w;
    EdgeRow(u, v, entering, sums3.data(), &row_foreground[in], &row_mixed[in]);
    for (int x = 0; x < w; ++x) {
      foreground_columns[x] += row_foreground[in + x] - row_foreground[out + x];
      mixed_columns[x] += row_mixed[in + x] - row_mixed[out + x];
    }
  };
  for (int y = 0; y < r && y < h; ++y) enter(y);
  for (int y = 0; y < h; ++y) {
    if (y - r - 1 >= 0 && y + r < h) {
      enter_and_leave(y + r, y - r - 1);
    } else if (y - r - 1 >= 0) {
      leave(y - r - 1);
    } else if (y + r < h) {
      enter(y + r);
    }
    RowWindowSums(foreground_columns.data(), w, r, foreground.data());
    RowWindowSums(mixed_columns.data(), w, r, mixed.data());
    if (float_division) {
      for (int x = 0; x < w; ++x) {
        const int n = foreground[x] > 1 ? foreground[x] : 1;  // no pixel: mixed is 0
        ratios[x] =
            static_cast<int32_t>(static_cast<float>(mixed[x] * 255) / static_cast<float>(n));
      }
    } else {
      for (int x = 0; x < w; ++x) {
        ratios[x] = foreground[x] == 0 ? 0 : mixed[x] * 255 / foreground[x];
      }
    }
    const uint8_t* vr = v.row(y);
    uint8_t* dst = density.row(y);
    for (int x = 0; x < w; ++x) {
      dst[x] = static_cast<uint8_t>(factors[OrientationOf(vr[x])] * ratios[x] / 100);
    }
  }
}

void BinarizeWithMeans(Image& p, const Image& density, const ExtractionParams& params,
                       const Image& good, const Image& medium, const Image& poor);

}  // namespace

int DensityFactor(int orientation) {
  if (orientation < 0 || orientation >= kHalfTurn) return 100;
  int o = orientation % 60;
  if (o > 30) o = 60 - o;
  return kDensityFactorHalf[o];
}

void BinarizeLocalMean(const Image& p, int radius, Image& out) {
  Image mean;
  BoxMean(p, radius, mean);
  out.Allocate(p.width(), p.height());
  for (int y = 0; y < p.height(); ++y) {
    const uint8_t* pr = p.row(y);
    const uint8_t* mr = mean.row(y);
    uint8_t* dst = out.row(y);
    for (int x = 0; x < p.width(); ++x) dst[x] = pr[x] >= mr[x] ? 255 : 0;
  }
}

void BinarizeAdaptive(Image& image, const Image& orientation_image, const ExtractionParams& params,
                      Image& density_double, Image& orientation_double, Image& density) {
  const int w = image.width(), h = image.height();
  Image fine, coarse;
  BoxMean(image, params.binarize_radius_good, fine);
  BoxMean(image, params.binarize_radius_poor, coarse);
  Image provisional;
  provisional.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* pixels = image.row(y);
    const uint8_t* fine_row = fine.row(y);
    const uint8_t* coarse_row = coarse.row(y);
    uint8_t* dst = provisional.row(y);
    for (int x = 0; x < w; ++x) {
      dst[x] = pixels[x] >= ((fine_row[x] + coarse_row[x]) >> 1) ? 255 : 0;
    }
  }
  // `doubled` holds the provisional image at double size, then its edge density.
  Image doubled;
  doubled.Allocate(2 * w, 2 * h);
  ResampleNearest(provisional, doubled);
  Image binary_double;
  Majority3x3(doubled, binary_double);
  orientation_double.Allocate(2 * w, 2 * h);
  ResampleNearest(orientation_image, orientation_double);
  EdgeDensity(binary_double, orientation_double, params.density_radius, doubled);
  // The smoothed density is read at the pixels of the single size only (the even ones of the
  // double size): it is computed there, and the double-size map repeats each over its 2 x 2.
  BoxMeanOfEvenPixels(doubled, params.density_smoothing_radius, density);
  density_double.Allocate(2 * w, 2 * h);
  ResampleNearest(density, density_double);
  // The image is unchanged since the provisional binarization: its good and poor means
  // still hold.
  Image medium;
  BoxMean(image, params.binarize_radius_medium, medium);
  BinarizeWithMeans(image, density, params, fine, medium, coarse);
}

void BinarizeWithDensity(Image& p, const Image& density, const ExtractionParams& params) {
  Image good, medium, poor;
  BoxMean(p, params.binarize_radius_good, good);
  BoxMean(p, params.binarize_radius_medium, medium);
  BoxMean(p, params.binarize_radius_poor, poor);
  BinarizeWithMeans(p, density, params, good, medium, poor);
}

namespace {

void BinarizeWithMeans(Image& p, const Image& density, const ExtractionParams& params,
                       const Image& good, const Image& medium, const Image& poor) {
  for (int y = 0; y < p.height(); ++y) {
    const uint8_t* dr = density.row(y);
    const uint8_t* gr = good.row(y);
    const uint8_t* mr = medium.row(y);
    const uint8_t* qr = poor.row(y);
    uint8_t* pr = p.row(y);
    for (int x = 0; x < p.width(); ++x) {
      int mean;
      if (dr[x] >= params.density_good) {
        mean = gr[x];
      } else if (dr[x] >= params.density_medium) {
        mean = mr[x];
      } else {
        mean = qr[x];
      }
      pr[x] = pr[x] >= mean ? 255 : 0;
    }
  }
}

}  // namespace

void BinarizePlain(Image& p, const ExtractionParams& params) {
  Image binary;
  BinarizeLocalMean(p, params.binarize_radius_medium, binary);
  p = std::move(binary);
}

}  // namespace dactyra
