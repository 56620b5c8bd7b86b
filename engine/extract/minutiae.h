// Minutiae on the repaired skeleton: detection of ridge endings and bifurcations with their
// directions and curvature bytes, and the filters that drop unreliable ones.
#pragma once

#include <cstdint>
#include <vector>

#include "common/context.h"
#include "dactyra/engine.h"
#include "extract/grid.h"

namespace dactyra {

// Detects the minutiae of the skeleton (0 = ridge) in row order, at most kMinutiaCapacity,
// in working-pixel coordinates with quality 255. Entries whose direction could not be found
// carry direction 255 until filtering.
void DetectMinutiae(const Image& skeleton, const Image& s, const ExtractionParams& params,
                    std::vector<Minutia>& minutiae);

// Why a detected minutia is not in the record, in the order the filters run; each minutia
// is charged to the first cause that removed it.
enum class MinutiaRemoval : uint8_t {
  kKept,
  kNoDirection,     // its direction could not be found
  kCrowded,         // too many neighbours within the density radius
  kClosePair,       // closer than the minimal distance to another minutia
  kNearBackground,  // near the background of the mask or the image border
  kOverCapacity,    // beyond the number of minutiae a record holds
};

// Deletes minutiae in crowded places, in close pairs and near the background or the image
// border, then removes every entry with direction 255, keeping the order of the rest.
// causes, when given, receives the cause of each entry of the list as it came in (kKept
// for the ones left).
void FilterMinutiae(std::vector<Minutia>& minutiae, const Image& s, const ExtractionParams& params,
                    std::vector<MinutiaRemoval>* causes = nullptr);

}  // namespace dactyra
