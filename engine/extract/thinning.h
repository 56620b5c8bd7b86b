// Stage 17: thinning to a one-pixel skeleton.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 17: thins the black ridges of r to one pixel. first_only: only the first
// sub-iteration in each pass.
void Thin(Image& r, int max_passes, bool first_only);

}  // namespace dactyra
