// Stage 13: binarization, plain or adapted to the ridge-edge density.
#pragma once

#include <cstdint>

#include "common/context.h"
#include "extract/grid.h"

namespace dactyra {

// Black (0) where a pixel is below the mean of its clipped (2r + 1)^2 window, else 255.
void BinarizeLocalMean(const Image& p, int radius, Image& out);

// Stage 13, quality-adaptive variant: builds the ridge-edge density map at double size
// (density_double) and at single size (density), then binarizes image in place with a window
// chosen per pixel from the density. orientation_double receives the orientation image at
// double size.
void BinarizeAdaptive(Image& image, const Image& orientation_image, const ExtractionParams& params,
                      Image& density_double, Image& orientation_double, Image& density);
// Binarizes p in place with the per-pixel windows of an existing density map.
void BinarizeWithDensity(Image& p, const Image& density, const ExtractionParams& params);
// Stage 13, plain variant: local-mean binarization of p in place with radius 10702.
void BinarizePlain(Image& p, const ExtractionParams& params);
// The density factor of a ridge orientation (percent), 78..100.
int DensityFactor(int orientation);

}  // namespace dactyra
