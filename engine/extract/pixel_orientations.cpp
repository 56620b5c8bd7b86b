// Stage 9: ridge orientation and clarity of every pixel from the gradient moments of its
// window.
#include "extract/pixel_orientations.h"
#include "extract/orientation_rule.h"

namespace dactyra {

void ComputePixelOrientations(const Image& r, int radius, int energy_threshold, Image& s,
                              Image& clarity) {
  const int w = r.width();
  s.Allocate(w, r.height());
  clarity.Allocate(w, r.height());
  WindowMoments(r, radius, [&](int y, const MomentRow& m) {
    RidgeOrientationRow(m, w, s.row(y));
    CoherenceRow(m, w, energy_threshold, clarity.row(y));
  });
}

}  // namespace dactyra
