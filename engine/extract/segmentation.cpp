// Stage 6: block segmentation. A block stays part of the print only when most of its
// neighbourhood shows coherent ridges.
#include "extract/segmentation.h"

namespace dactyra {

void SegmentBlocks(const Grid<uint8_t>& coherence, int level, Grid<uint8_t>& orientations) {
  const int bw = coherence.width(), bh = coherence.height();
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      int coherent = 0;
      for (int ny = by - 1; ny <= by + 1; ++ny) {
        for (int nx = bx - 1; nx <= bx + 1; ++nx) {
          if (coherence.Contains(nx, ny) && coherence.at(nx, ny) > level) ++coherent;
        }
      }
      if (coherent <= 4) orientations.at(bx, by) = 255;
    }
  }
}

}  // namespace dactyra
