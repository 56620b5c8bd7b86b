// Stage 2 and the means of the binarization: box means over clipped windows.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// out = mean of in over the (2r + 1)^2 window clipped to the image (sum / pixels inside).
// in and out may not be the same image.
void BoxMean(const Image& in, int radius, Image& out);

}  // namespace dactyra
