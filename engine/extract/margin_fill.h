// Stage 1: filling of bright margins beside the print.
#pragma once

#include <cstdint>

#include "common/context.h"
#include "extract/grid.h"

namespace dactyra {

// Stage 1: replaces bright margins left and right of the print by values continuing the
// print's edge, so that the margins do not read as strong edges.
void FillBrightMargins(Image& p, const ExtractionParams& params);

}  // namespace dactyra
