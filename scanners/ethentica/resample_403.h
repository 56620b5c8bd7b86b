// The Ethentica sensor takes its images at 403 dpi, bottom row first; the program works at
// 500 dpi, top row first. The module flips each raw image and resamples it with a cubic
// B-spline of four phases (one per output pixel, repeating), the sensor's own recipe.
#pragma once

#include <array>
#include <cstdint>

namespace dactyra::scanners::ethentica {

// Source step per output pixel in hundredths (100 × 500 / 403, rounded down).
constexpr int32_t kResampleStep = 124;
constexpr int32_t kPhaseCount = 4;

// Weights in thousandths of the taps -1, 0, 1, 2 for each phase.
using PhaseWeights = std::array<std::array<int32_t, 4>, kPhaseCount>;
const PhaseWeights& BSplineWeights();

// Output size of a raw image side: n × 500 / 403.
int32_t ResampledSize(int32_t raw_size);

// Swaps row k with row height − 1 − k.
void FlipRows(uint8_t* pixels, int32_t width, int32_t height);

// Resamples a raw image of width × height into output, which holds
// ResampledSize(width) × ResampledSize(height) samples. Output pixels whose source lies in
// the outer ring (x = 0, y = 0, x ≥ width − 2, y ≥ height − 2) are copied, not filtered.
void ResampleTo500(const uint8_t* raw, int32_t width, int32_t height, uint8_t* output);

}  // namespace dactyra::scanners::ethentica
