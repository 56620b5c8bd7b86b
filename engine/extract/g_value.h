// G: the share of the print's foreground that lies on a ridge border, a ridge-density value
// used to order identification.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// binary_double: the binarized image at double size (0 or 255); s_double: the pixel
// orientations at double size, 128 and above = background. Returns 0..255.
uint8_t ComputeG(const Image& binary_double, const Image& s_double);

}  // namespace dactyra
