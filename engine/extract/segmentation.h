// Stage 6: segmentation of the block field.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

// Stage 6: blocks with at most 4 coherent blocks (coherence above level) in their 3 x 3
// neighbourhood become background (orientation 255).
void SegmentBlocks(const Grid<uint8_t>& coherence, int level, Grid<uint8_t>& orientations);

}  // namespace dactyra
