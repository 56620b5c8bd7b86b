// Minutiae on the repaired skeleton: detection of ridge endings and bifurcations with their
// directions and curvature bytes, and the filters that drop unreliable ones.
#pragma once

#include <vector>

#include "../src/context.h"
#include "dactyra/engine.h"
#include "grid.h"

namespace dactyra {

// Detects the minutiae of the skeleton (0 = ridge) in row order, at most kMinutiaCapacity,
// in working-pixel coordinates with quality 255. Entries whose direction could not be found
// carry direction 255 until filtering.
void DetectMinutiae(const Image& skeleton, const Image& s, const ExtractionParams& params,
                    std::vector<Minutia>& minutiae);

// Deletes minutiae in crowded places, in close pairs and near the background or the image
// border, then removes every entry with direction 255, keeping the order of the rest.
void FilterMinutiae(std::vector<Minutia>& minutiae, const Image& s, const ExtractionParams& params);

}  // namespace dactyra
