// Stage 12: smoothing along the ridge orientation.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 12 (and the smoothing step of stage 14): five-sample averaging of p along the ridge
// orientation of each pixel (bit 7 of s ignored); orientations of 120 and more take the
// 3 x 3 mean instead.
void SmoothAlongOrientation(const Image& s, Image& p);

}  // namespace dactyra
