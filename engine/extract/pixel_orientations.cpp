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
  WindowMoments(r, radius, [&](int y, const Moments* m) {
    uint8_t* so = s.row(y);
    uint8_t* co = clarity.row(y);
    for (int x = 0; x < w; ++x) {
      so[x] = static_cast<uint8_t>(RidgeOrientation(m[x].xx, m[x].yy, m[x].xy));
      co[x] = static_cast<uint8_t>(
          Coherence(m[x].xx / 36, m[x].yy / 36, m[x].xy / 36, energy_threshold));
    }
  });
}

}  // namespace dactyra
