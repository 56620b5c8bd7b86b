// Resampling between the caller's image and the 250 dpi working image, and between single
// and double size.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Brings a width x height image to W x H: copy, 2 x 2 average for exactly half size, else
// bilinear interpolation in hundredths of a pixel.
void ResampleToWorking(const uint8_t* pixels, int width, int height, Image& out);
// Nearest-neighbour resampling to out's size: out (i, j) takes in (i * H1 / H2, j * W1 / W2).
void ResampleNearest(const Image& in, Image& out);
// Nearest-neighbour resampling of a working image into a caller's packed pixel buffer.
void ResampleNearestInto(const Image& in, int width, int height, uint8_t* pixels);

}  // namespace dactyra
