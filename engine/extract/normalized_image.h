// Stage 3: contrast normalization.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 3: s holds the local mean of p on entry and the contrast-normalized image on return.
void NormalizeContrast(const Image& p, int radius, Image& s);

}  // namespace dactyra
