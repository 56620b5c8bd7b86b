// Stage 14: smoothing of the binary image along its own ridges.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 14, one pass: smooths the binary image p along its own ridge orientation estimated
// over a (2r + 1)^2 window.
void SmoothBinaryAlongRidges(Image& p, int radius);

}  // namespace dactyra
