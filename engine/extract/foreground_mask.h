// Stage 11: the foreground mask and the image quality.
#pragma once

#include <cstdint>

#include "common/context.h"
#include "extract/grid.h"

namespace dactyra {

struct PixelPoint {
  int x, y;
};
// Stage 11: sets bit 7 of s on background pixels (too few clear pixels around them and not
// near a singular point) and returns the quality: the mean clarity of the foreground.
int ComputeForegroundMask(const Image& clarity, const ExtractionParams& params,
                          const PixelPoint* singular_points, int singular_count, Image& s);

}  // namespace dactyra
