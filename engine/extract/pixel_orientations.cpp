// Stage 9: ridge orientation and clarity of every pixel from the gradient moments of its
// window.
#include "orientation_rule.h"
#include "stages.h"

namespace dactyra {

void ComputePixelOrientations(const Image& r, int radius, int energy_threshold, Image& s,
                              Image& clarity) {
  const int w = r.width();
  s.Allocate(w, r.height());
  clarity.Allocate(w, r.height());
  WindowMoments(r, radius, [&](int y, const MomentRow& m) {
    RidgeOrientationRow(m, w, s.row(y));
    uint8_t* co = clarity.row(y);
    for (int x = 0; x < w; ++x) {
      co[x] = static_cast<uint8_t>(
          Coherence(m.xx[x] / 36, m.yy[x] / 36, m.xy[x] / 36, energy_threshold));
    }
  });
}

}  // namespace dactyra
