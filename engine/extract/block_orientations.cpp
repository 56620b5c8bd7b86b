// Stage 5: ridge orientation and coherence of every 8 x 8 block, from gradient moments summed
// over the block's 3 x 3 neighbourhood.
#include <vector>

#include "extract/block_orientations.h"
#include "extract/orientation_rule.h"

namespace dactyra {

void ComputeBlockOrientations(const Image& r, int energy_threshold, Grid<uint8_t>& orientations,
                              Grid<uint8_t>& coherence) {
  const int w = r.width(), h = r.height();
  const int bw = w / 8, bh = h / 8;
  orientations.Resize(bw, bh, 255);
  coherence.Resize(bw, bh, 0);
  if (bw == 0 || bh == 0) return;
  std::vector<Moments> blocks(static_cast<size_t>(bw) * bh);
  std::vector<int32_t> gx(w), gy(w);
  for (int y = 1; y < bh * 8 && y < h - 1; ++y) {
    RowGradients(r.row(y - 1), r.row(y), r.row(y + 1), w, gx.data(), gy.data());
    Moments* row_blocks = &blocks[static_cast<size_t>(y / 8) * bw];
    for (int b = 0; b < bw; ++b) {
      Moments& m = row_blocks[b];
      const int x_end = b * 8 + 8 < w - 1 ? b * 8 + 8 : w - 1;
      for (int x = b == 0 ? 1 : b * 8; x < x_end; ++x) {
        m.xx += gx[x] * gx[x];
        m.yy += gy[x] * gy[x];
        m.xy += gx[x] * gy[x];
      }
    }
  }
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      Moments sum;
      for (int ny = by - 1; ny <= by + 1; ++ny) {
        for (int nx = bx - 1; nx <= bx + 1; ++nx) {
          if (nx >= 0 && ny >= 0 && nx < bw && ny < bh) {
            sum += blocks[static_cast<size_t>(ny) * bw + nx];
          }
        }
      }
      orientations.at(bx, by) = static_cast<uint8_t>(
          RidgeOrientation((sum.xx + 288) / 576, (sum.yy + 288) / 576, (sum.xy + 288) / 576));
      coherence.at(bx, by) =
          static_cast<uint8_t>(Coherence((sum.xx + 288) / 20736, (sum.yy + 288) / 20736,
                                         (sum.xy + 288) / 20736, energy_threshold));
    }
  }
}

}  // namespace dactyra
