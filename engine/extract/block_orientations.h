// Stage 5: the block orientation field and its coherence.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 5: ridge orientation (0..119) and coherence (0..255) of every 8 x 8 block of r; the
// grids are (W / 8) x (H / 8).
void ComputeBlockOrientations(const Image& r, int energy_threshold, Grid<uint8_t>& orientations,
                              Grid<uint8_t>& coherence);

}  // namespace dactyra
