// Stage 9: pixel orientations and ridge clarity.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 9: per-pixel ridge orientation of r into s and ridge clarity into clarity (neither
// may be r).
void ComputePixelOrientations(const Image& r, int radius, int energy_threshold, Image& s,
                              Image& clarity);

}  // namespace dactyra
