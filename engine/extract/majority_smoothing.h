// Stage 15: majority smoothing of the binary image.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 15: weighted 3 x 3 majority of p into r, then removal of isolated corner pixels.
void MajoritySmooth(const Image& p, Image& r);

}  // namespace dactyra
