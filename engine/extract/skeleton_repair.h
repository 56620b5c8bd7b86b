// Repair of the thinned skeleton (0 = ridge, 255 = white) before minutiae are detected:
// joining of facing ridge ends across small gaps, and removal of bridges and small loops
// between neighbouring bifurcations.
#pragma once

#include "common/context.h"
#include "extract/grid.h"

namespace dactyra {

// Joins pairs of ridge endings that face each other across a short gap with a straight line.
// s holds the pixel orientations with bit 7 set on background pixels.
void JoinRidgeGaps(Image& skeleton, const Image& s, const ExtractionParams& params);

// Removes false bridges and small loops around bifurcations at least 21 pixels inside the
// border; the skeleton stays one pixel wide.
void CleanSkeleton(Image& skeleton, const Image& s, const ExtractionParams& params);

}  // namespace dactyra
