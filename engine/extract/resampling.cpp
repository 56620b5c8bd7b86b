// Resampling between the caller's frame, the 250 dpi working frame and the double-size
// frame of the density map.
#include <algorithm>
#include <vector>

#include "extract/resampling.h"

namespace dactyra {

namespace {

// Source sample pair and weights (in hundredths) of one output coordinate.
struct Tap {
  int lower, upper, w_lower, w_upper;
};

void BilinearTaps(int source_size, int target_size, std::vector<Tap>& taps) {
  taps.resize(target_size);
  for (int i = 0; i < target_size; ++i) {
    const int64_t a = static_cast<int64_t>(i) * source_size * 100 / target_size;
    Tap& t = taps[i];
    t.lower = static_cast<int>(a / 100);
    t.upper = std::min(t.lower + 1, source_size - 1);
    int b = static_cast<int>(a % 100);
    if (b == 0 && source_size != target_size) b = 50;
    t.w_upper = b;
    t.w_lower = 100 - b;
  }
}

}  // namespace

void ResampleToWorking(const uint8_t* pixels, int width, int height, Image& out) {
  const int w = out.width();
  const int h = out.height();
  if (w == width && h == height) {
    std::copy(pixels, pixels + static_cast<size_t>(width) * height, out.data());
    return;
  }
  if (w * 2 == width && h * 2 == height) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* top = pixels + static_cast<size_t>(2 * y) * width;
      const uint8_t* bottom = top + width;
      uint8_t* dst = out.row(y);
      for (int x = 0; x < w; ++x) {
        dst[x] = static_cast<uint8_t>(
            (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
      }
    }
    return;
  }
  std::vector<Tap> rows, cols;
  BilinearTaps(height, h, rows);
  BilinearTaps(width, w, cols);
  for (int i = 0; i < h; ++i) {
    const Tap& ty = rows[i];
    const uint8_t* r0 = pixels + static_cast<size_t>(ty.lower) * width;
    const uint8_t* r1 = pixels + static_cast<size_t>(ty.upper) * width;
    uint8_t* dst = out.row(i);
    for (int j = 0; j < w; ++j) {
      const Tap& tx = cols[j];
      const int p00 = r0[tx.lower], p01 = r0[tx.upper];
      const int p10 = r1[tx.lower], p11 = r1[tx.upper];
      const int v = tx.w_upper * ty.w_upper * p11 + tx.w_lower * ty.w_lower * p00 +
                    tx.w_upper * ty.w_lower * p01 + tx.w_lower * ty.w_upper * p10 + 5000;
      dst[j] = static_cast<uint8_t>(v / 10000);
    }
  }
}

void ResampleNearest(const Image& in, Image& out) {
  const int w1 = in.width(), h1 = in.height();
  const int w2 = out.width(), h2 = out.height();
  if (w2 == 2 * w1 && h2 == 2 * h1) {
    // Exact doubling: each row is widened once and written twice.
    for (int i = 0; i < h1; ++i) {
      const uint8_t* src = in.row(i);
      uint8_t* dst = out.row(2 * i);
      for (int j = 0; j < w1; ++j) dst[2 * j] = dst[2 * j + 1] = src[j];
      std::copy(dst, dst + w2, out.row(2 * i + 1));
    }
    return;
  }
  std::vector<int> cols(w2);
  for (int j = 0; j < w2; ++j) cols[j] = static_cast<int>(static_cast<int64_t>(j) * w1 / w2);
  for (int i = 0; i < h2; ++i) {
    const uint8_t* src = in.row(static_cast<int>(static_cast<int64_t>(i) * h1 / h2));
    uint8_t* dst = out.row(i);
    for (int j = 0; j < w2; ++j) dst[j] = src[cols[j]];
  }
}

void ResampleNearestInto(const Image& in, int width, int height, uint8_t* pixels) {
  const int w1 = in.width(), h1 = in.height();
  std::vector<int> cols(width);
  for (int j = 0; j < width; ++j) {
    cols[j] = static_cast<int>(static_cast<int64_t>(j) * w1 / width);
  }
  for (int i = 0; i < height; ++i) {
    const uint8_t* src = in.row(static_cast<int>(static_cast<int64_t>(i) * h1 / height));
    uint8_t* dst = pixels + static_cast<size_t>(i) * width;
    for (int j = 0; j < width; ++j) dst[j] = src[cols[j]];
  }
}

}  // namespace dactyra
