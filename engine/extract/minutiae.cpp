#include "minutiae.h"

namespace dactyra {

void DetectMinutiae(const Image& skeleton, const Image& s, const ExtractionParams& params,
                    std::vector<Minutia>& minutiae) {
  (void)skeleton;
  (void)s;
  (void)params;
  minutiae.clear();
}

void FilterMinutiae(std::vector<Minutia>& minutiae, const Image& s,
                    const ExtractionParams& params) {
  (void)minutiae;
  (void)s;
  (void)params;
}

}  // namespace dactyra
