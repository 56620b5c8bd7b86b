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

// Ridge-edge density (0..255) of every pixel of the double-size binary image u, counted over
// the foreground of v (double-size S).
// Adds (sign 1) or subtracts (sign -1) row y's foreground pixels (background bit of S clear) and
// mixed pixels (foreground with both black and white in their 3 x 3 neighbourhood of u) to the
// column counts; the outermost rows and columns count as neither.
void AddEdgeRow(const Image& u, const Image& v, int y, int sign, uint16_t* sums3,
                int32_t* foreground, int32_t* mixed) {
  const int w = u.width();
  if (y == 0 || y == u.height() - 1) return;
  ColumnSums3(u.row(y - 1), u.row(y), u.row(y + 1), w, sums3);
  const uint8_t* vr = v.row(y);
  for (int x = 1; x < w - 1; ++x) {
    const int sum = sums3[x - 1] + sums3[x] + sums3[x + 1];
    const int inside = vr[x] < kBackgroundBit ? sign : 0;  // background bit clear
    const int edge = (sum >= 9) & (sum <= 2286);           // neither all black nor all white
    foreground[x] += inside;
    mixed[x] += inside * edge;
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
  // mixed * 255 / foreground: mixed <= foreground, so the quotient is at most 255, exact in
  // single precision while a window holds at most kMaxFloatDivisor pixels.
  const int64_t side = 2 * static_cast<int64_t>(r) + 1;
  const bool float_division = side * side <= kMaxFloatDivisor;
  auto add_row = [&](int y, int sign) {
    AddEdgeRow(u, v, y, sign, sums3.data(), foreground_columns.data(), mixed_columns.data());
  };
  for (int y = 0; y < r && y < h; ++y) add_row(y, 1);
  for (int y = 0; y < h; ++y) {
    if (y + r < h) add_row(y + r, 1);
    if (y - r - 1 >= 0) add_row(y - r - 1, -1);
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
  BoxMean(doubled, params.density_smoothing_radius, density_double);
  density.Allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = density_double.row(2 * y);
    uint8_t* dst = density.row(y);
    for (int x = 0; x < w; ++x) dst[x] = src[2 * x];
  }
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
