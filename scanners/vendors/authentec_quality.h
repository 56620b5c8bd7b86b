// The Authentec module's own test of an image: big enough, enough ridge contrast, not too
// much background. Images are grey, one byte per sample, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace dactyra::scanners::authentec {

struct GreyImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> samples;  // width × height, 0..255
};

GreyImage MakeGreyImage(const uint8_t* pixels, int32_t width, int32_t height);

// Contrast of the ridges: 0 for a flat image. Stretches and smooths the image in place.
uint32_t ContrastScore(GreyImage& image);

// Share of 8 × 8 blocks without ridges, in percent (0..100).
double BackgroundPercentage(const GreyImage& image);

// Quality of one block from its four direction sums (horizontal, first diagonal scaled,
// vertical, second diagonal scaled), 0..255: low when the block varies much less along one
// direction than across it.
int32_t BlockQuality(int64_t horizontal, int64_t diagonal1, int64_t vertical, int64_t diagonal2);

// True when the image fails: smaller than 16 × 16, a contrast score below min_contrast
// (when above 0), or more background than max_background percent (when above 0).
bool QualityRejects(GreyImage image, int32_t min_contrast, double max_background);

}  // namespace dactyra::scanners::authentec
