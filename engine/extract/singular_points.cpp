#include "singular_points.h"

namespace dactyra {

std::vector<SingularCandidate> FindSingularCandidates(const Grid<uint8_t>& block_orientations) {
  (void)block_orientations;
  return {};
}

void LocateSingularPoints(const std::vector<SingularCandidate>& candidates, const Image& s,
                          const ExtractionParams& params, FeaturesData* out) {
  (void)candidates;
  (void)s;
  (void)params;
  (void)out;
}

}  // namespace dactyra
