#include "scanners/ethentica/resample_403.h"

#include <algorithm>

namespace dactyra::scanners::ethentica {
namespace {

float Cube(float x) {
  return x > 0 ? x * x * x : 0.0f;
}

// The cubic B-spline kernel.
float BSpline(float x) {
  return (Cube(x + 2) - 4 * Cube(x + 1) + 6 * Cube(x) - 4 * Cube(x - 1)) / 6;
}

PhaseWeights BuildWeights() {
  PhaseWeights weights{};
  for (int32_t phase = 0; phase < kPhaseCount; ++phase) {
    const float position = static_cast<float>(phase * 100) / kResampleStep;
    const float fraction = position - static_cast<float>(static_cast<int32_t>(position));
    for (int32_t tap = -1; tap <= 2; ++tap) {
      weights[phase][tap + 1] = static_cast<int32_t>(1000 * BSpline(tap - fraction));
    }
  }
  return weights;
}

}  // namespace

const PhaseWeights& BSplineWeights() {
  static const PhaseWeights weights = BuildWeights();
  return weights;
}

int32_t ResampledSize(int32_t raw_size) {
  return static_cast<int32_t>(static_cast<uint32_t>(raw_size) * 500u / 403u);
}

void FlipRows(uint8_t* pixels, int32_t width, int32_t height) {
  for (int32_t k = 0; k < height / 2; ++k) {
    std::swap_ranges(pixels + static_cast<size_t>(k) * width,
                     pixels + static_cast<size_t>(k + 1) * width,
                     pixels + static_cast<size_t>(height - 1 - k) * width);
  }
}

void ResampleTo500(const uint8_t* raw, int32_t width, int32_t height, uint8_t* output) {
  const PhaseWeights& w = BSplineWeights();
  const int32_t out_width = ResampledSize(width);
  const int32_t out_height = ResampledSize(height);
  for (int32_t i = 0; i < out_height; ++i) {
    const int32_t row_phase = i % kPhaseCount;
    const int32_t y = i * 100 / kResampleStep;
    uint8_t* out = output + static_cast<size_t>(i) * out_width;
    for (int32_t j = 0; j < out_width; ++j) {
      const int32_t column_phase = j % kPhaseCount;
      const int32_t x = j * 100 / kResampleStep;
      if (x < 1 || x >= width - 2 || y < 1 || y >= height - 2) {
        out[j] = raw[static_cast<size_t>(y) * width + x];
        continue;
      }
      int64_t sum = 0;
      for (int32_t u = -1; u <= 2; ++u) {
        const uint8_t* source = raw + static_cast<size_t>(y + u) * width + x;
        for (int32_t v = -1; v <= 2; ++v) {
          sum += int64_t{source[v]} * w[row_phase][u + 1] * w[column_phase][v + 1];
        }
      }
      out[j] = static_cast<uint8_t>(std::min<int64_t>(sum / 1000000, 255));
    }
  }
}

}  // namespace dactyra::scanners::ethentica
