#include "skeleton_repair.h"

namespace dactyra {

void JoinRidgeGaps(Image& skeleton, const Image& s, const ExtractionParams& params) {
  (void)skeleton;
  (void)s;
  (void)params;
}

void CleanSkeleton(Image& skeleton, const Image& s, const ExtractionParams& params) {
  (void)skeleton;
  (void)s;
  (void)params;
}

}  // namespace dactyra
