// Stage 14, one pass: smoothing of the binary image along its own ridge orientation, which
// straightens ragged ridge borders before the image is binarized again.
#include "extract/directional_smoothing.h"
#include "extract/orientation_rule.h"
#include "extract/oriented_smoothing.h"

namespace dactyra {

void SmoothBinaryAlongRidges(Image& p, int radius) {
  const int w = p.width();
  Image orientations;
  orientations.Allocate(w, p.height());
  WindowMoments(p, radius,
                [&](int y, const MomentRow& m) { RidgeOrientationRow(m, w, orientations.row(y)); });
  SmoothAlongOrientation(orientations, p);
}

}  // namespace dactyra
