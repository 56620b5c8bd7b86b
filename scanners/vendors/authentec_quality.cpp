#include "scanners/vendors/authentec_quality.h"

#include <algorithm>
#include <cstdlib>

namespace dactyra::scanners::authentec {
namespace {

using Samples = std::vector<int32_t>;

void Stretch(GreyImage& image) {
  if (image.samples.empty()) return;
  const auto [low, high] = std::minmax_element(image.samples.begin(), image.samples.end());
  const int32_t min = *low, max = *high;
  if (min == max) return;
  for (int32_t& v : image.samples) v = (v - min) * 255 / (max - min);
}

// Mean over the (2r + 1) × (2r + 1) window of each sample, cut at the image's edges.
Samples BoxMean(const Samples& samples, int32_t width, int32_t height, int32_t radius) {
  // Summed-area table with a zero row and column in front.
  const size_t stride = static_cast<size_t>(width) + 1;
  std::vector<int64_t> sums(stride * (static_cast<size_t>(height) + 1), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      sums[(y + 1) * stride + x + 1] = samples[static_cast<size_t>(y) * width + x] +
                                       sums[y * stride + x + 1] + sums[(y + 1) * stride + x] -
                                       sums[y * stride + x];
    }
  }
  Samples out(samples.size());
  for (int32_t y = 0; y < height; ++y) {
    const int32_t top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t left = std::max(0, x - radius), right = std::min(width, x + radius + 1);
      const int64_t sum = sums[bottom * stride + right] - sums[top * stride + right] -
                          sums[bottom * stride + left] + sums[top * stride + left];
      out[static_cast<size_t>(y) * width + x] =
          static_cast<int32_t>(sum / ((bottom - top) * (right - left)));
    }
  }
  return out;
}

// Weighted 3 × 3 smoothing: 72 / 7 / 5 inside, 4 and 1 on the edges and at the corners.
Samples Smooth(const Samples& samples, int32_t width, int32_t height) {
  const auto at = [&](int32_t x, int32_t y) { return samples[static_cast<size_t>(y) * width + x]; };
  Samples out(samples.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      int32_t value;
      if (!edge) {
        value = (72 * at(x, y) + 7 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) +
                 5 * (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1))) /
                120;
      } else {
        int32_t sum = 4 * at(x, y), weight = 4;
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            sum += at(nx, ny);
            ++weight;
          }
        }
        value = sum / weight;  // 9 on an edge, 7 at a corner
      }
      out[static_cast<size_t>(y) * width + x] = value;
    }
  }
  return out;
}

}  // namespace

GreyImage MakeGreyImage(const uint8_t* pixels, int32_t width, int32_t height) {
  GreyImage image;
  image.width = width;
  image.height = height;
  image.samples.assign(pixels, pixels + static_cast<size_t>(width) * height);
  return image;
}

uint32_t ContrastScore(GreyImage& image) {
  const int32_t width = image.width, height = image.height;
  Stretch(image);
  image.samples = BoxMean(image.samples, width, height, 1);
  Stretch(image);
  image.samples = BoxMean(image.samples, width, height, 1);
  Stretch(image);
  const auto at = [&](int32_t x, int32_t y) {
    return image.samples[static_cast<size_t>(y) * width + x];
  };
  int64_t sum[2] = {0, 0}, nonzero[2] = {0, 0};
  for (int32_t y = 3; y < height; ++y) {
    const int part = y < height / 3 ? 0 : 1;
    for (int32_t x = 3; x < width; ++x) {
      const int32_t g = std::abs(at(x, y) - at(x, y - 3)) + std::abs(at(x, y) - at(x - 3, y));
      sum[part] += g;
      nonzero[part] += g != 0 ? 1 : 0;
    }
  }
  int64_t mean[2];
  for (int part = 0; part < 2; ++part)
    mean[part] = nonzero[part] >= 350 ? sum[part] / nonzero[part] : 0;
  return mean[0] > 14 ? static_cast<uint32_t>((mean[0] + mean[1]) / 2) : 0;
}

int32_t BlockQuality(int64_t horizontal, int64_t diagonal1, int64_t vertical, int64_t diagonal2) {
  const int64_t ring[4] = {horizontal, diagonal1, vertical, diagonal2};
  const int64_t g = std::max({horizontal, diagonal1, vertical, diagonal2});
  if (g <= 5120) return 255;  // a flat block
  // The neighbouring pair of the smallest sum, tried from (E1, AV) on.
  int32_t first = 1;
  for (int32_t a : {2, 3, 0}) {
    if (ring[a] + ring[(a + 1) % 4] < ring[first] + ring[(first + 1) % 4]) first = a;
  }
  const int64_t p1 = ring[first], p2 = ring[(first + 1) % 4];
  const int64_t p0 = ring[(first + 3) % 4], p3 = ring[(first + 2) % 4];
  const int64_t s = p0 + p1 + p2 + p3 - 4 * g;
  if (s == 0) return 255;
  const int64_t j = 15 * (3 * (p3 - p0) + (p2 - p1)) / s;
  int64_t m = p1, n = p3;
  if (p2 < p1) {
    m = p2;
    n = p0;
  }
  if (n - m >= g - n) n = g;
  const int64_t k = (15 - std::abs(j)) * (n - m) / 30;
  m = k > m ? 0 : m - k;
  if (n + k == 0) return 255;
  return static_cast<int32_t>(255 * m / (n + k));
}

double BackgroundPercentage(const GreyImage& image) {
  const int32_t width = image.width, height = image.height;
  const Samples smoothed = Smooth(image.samples, width, height);
  const Samples mean = BoxMean(smoothed, width, height, 8);
  Samples deviation(smoothed.size());
  for (size_t i = 0; i < smoothed.size(); ++i) deviation[i] = std::abs(mean[i] - smoothed[i]);
  const Samples spread = BoxMean(deviation, width, height, 8);
  Samples normalised(smoothed.size());
  for (size_t i = 0; i < smoothed.size(); ++i) {
    const int32_t lo = std::max(0, mean[i] - spread[i]), hi = std::min(255, mean[i] + spread[i]);
    const int32_t v = smoothed[i];
    if (lo == hi) {
      normalised[i] = v;
    } else if (v <= lo) {
      normalised[i] = 0;
    } else if (v < hi) {
      normalised[i] = (v - lo) * 255 / (hi - lo);
    } else {
      normalised[i] = 255;
    }
  }
  const Samples n = Smooth(Smooth(normalised, width, height), width, height);
  const auto at = [&](int32_t x, int32_t y) { return n[static_cast<size_t>(y) * width + x]; };

  const int32_t columns = width / 8, rows = height / 8;
  if (columns == 0 || rows == 0) return 0.0;
  const size_t blocks = static_cast<size_t>(columns) * rows;
  std::vector<int64_t> sums[4];
  for (auto& s : sums) s.assign(blocks, 0);
  for (int32_t by = 0; by < rows; ++by) {
    for (int32_t bx = 0; bx < columns; ++bx) {
      const size_t b = static_cast<size_t>(by) * columns + bx;
      for (int32_t y = std::max(1, 8 * by); y <= std::min(height - 2, 8 * by + 7); ++y) {
        for (int32_t x = std::max(1, 8 * bx); x <= std::min(width - 2, 8 * bx + 7); ++x) {
          const int32_t v = at(x, y);
          sums[0][b] += std::abs(v - at(x - 1, y)) + std::abs(v - at(x + 1, y));
          sums[1][b] += std::abs(v - at(x - 1, y - 1)) + std::abs(v - at(x + 1, y + 1));
          sums[2][b] += std::abs(v - at(x, y - 1)) + std::abs(v - at(x, y + 1));
          sums[3][b] += std::abs(v - at(x + 1, y - 1)) + std::abs(v - at(x - 1, y + 1));
        }
      }
    }
  }
  // Block qualities from the sums averaged over each block's 3 × 3 neighbourhood.
  std::vector<int32_t> quality(blocks);
  for (int32_t by = 0; by < rows; ++by) {
    for (int32_t bx = 0; bx < columns; ++bx) {
      int64_t average[4] = {0, 0, 0, 0};
      int64_t count = 0;
      for (int32_t ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny) {
        for (int32_t nx = std::max(0, bx - 1); nx <= std::min(columns - 1, bx + 1); ++nx) {
          for (int d = 0; d < 4; ++d) average[d] += sums[d][static_cast<size_t>(ny) * columns + nx];
          ++count;
        }
      }
      for (int64_t& a : average) a /= count;
      quality[static_cast<size_t>(by) * columns + bx] =
          BlockQuality(average[0], average[1] * 707 / 1000, average[2], average[3] * 707 / 1000);
    }
  }
  int64_t background = 0;
  for (int32_t by = 0; by < rows; ++by) {
    for (int32_t bx = 0; bx < columns; ++bx) {
      int32_t low = 0;
      for (int32_t ny = std::max(0, by - 1); ny <= std::min(rows - 1, by + 1); ++ny) {
        for (int32_t nx = std::max(0, bx - 1); nx <= std::min(columns - 1, bx + 1); ++nx) {
          low += quality[static_cast<size_t>(ny) * columns + nx] < 207 ? 1 : 0;
        }
      }
      background += low <= 4 ? 1 : 0;
    }
  }
  return 100.0 * static_cast<double>(background) / static_cast<double>(blocks);
}

bool QualityRejects(GreyImage image, int32_t min_contrast, double max_background) {
  if (image.width < 16 || image.height < 16) return true;
  if (min_contrast > 0 && ContrastScore(image) < static_cast<uint32_t>(min_contrast)) return true;
  return max_background > 0 && BackgroundPercentage(image) > max_background;
}

}  // namespace dactyra::scanners::authentec
