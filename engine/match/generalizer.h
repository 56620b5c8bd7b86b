// Pieces of generalization exposed for the engine's own tests.
#pragma once

#include "dactyra/engine.h"

namespace dactyra {

// The mean of n = 2 or 3 corresponding minutiae: integer means of position, curvature and
// quality; directions averaged across 0 when they lie 120 or more apart; the type of the
// majority (bifurcation only when bifurcations outnumber endings).
Minutia MeanOfMinutiae(const Minutia* const* members, int n);

}  // namespace dactyra
