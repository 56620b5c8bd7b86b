// Stage 4: 3 x 3 smoothing.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 4: weighted 3 x 3 smoothing of in into out (not the same image).
void Smooth3x3(const Image& in, Image& out);

}  // namespace dactyra
