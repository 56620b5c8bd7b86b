// Singular points (cores, deltas, whorl centres): candidates from the Poincaré index of the
// block orientation field, then located and oriented at pixel level.
#pragma once

#include <cstdint>
#include <vector>

#include "common/context.h"
#include "common/features_record.h"
#include "extract/grid.h"

namespace dactyra {

// A candidate block: (x, y) in block cells, type DACTYRA_SINGULAR_*.
struct SingularCandidate {
  int x, y, type;
};

// Candidate blocks of the block orientation grid (cells 0..119, 255 = background), in row
// order.
std::vector<SingularCandidate> FindSingularCandidates(const Grid<uint8_t>& block_orientations);

// Groups neighbouring candidates of one type and places each group's point on the pixel of
// greatest orientation disorder in s (pixel orientation 0..119, bit 7 = background), with its
// direction. Appends to out->singular_points, at most kSingularPointCapacity in all.
void LocateSingularPoints(const std::vector<SingularCandidate>& candidates, const Image& s,
                          const ExtractionParams& params, FeaturesData* out);

}  // namespace dactyra
