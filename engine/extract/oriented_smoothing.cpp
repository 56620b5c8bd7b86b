// Stage 12: smoothing along the ridges. Each pixel becomes a weighted mean of five samples on
// a short line along its ridge orientation, which closes pores and small breaks without
// merging neighbouring ridges.
#include "directional_kernels.h"
#include "stages.h"

namespace dactyra {

namespace {

int ClippedKernel(const Image& src, int x, int y, const DirectionalKernel& k) {
  int sum = k.w0 * src.at(x, y), weight = k.w0;
  for (int i = 0; i < k.count; ++i) {
    const DirectionalTap& t = k.taps[i];
    if (src.Contains(x + t.dx, y + t.dy)) {
      sum += t.w * src.at(x + t.dx, y + t.dy);
      weight += t.w;
    }
    if (src.Contains(x - t.dx, y - t.dy)) {
      sum += t.w * src.at(x - t.dx, y - t.dy);
      weight += t.w;
    }
  }
  return sum / weight;
}

int Mean3x3(const Image& src, int x, int y) {
  int sum = 0, count = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (src.Contains(x + dx, y + dy)) {
        sum += src.at(x + dx, y + dy);
        ++count;
      }
    }
  }
  return sum / count;
}

}  // namespace

void SmoothAlongOrientation(const Image& s, Image& p) {
  const int w = p.width(), h = p.height();
  const Image src = p;
  for (int y = 0; y < h; ++y) {
    const uint8_t* orientations = s.row(y);
    uint8_t* dst = p.row(y);
    const bool inner_row = y >= 3 && y < h - 3;
    for (int x = 0; x < w; ++x) {
      const int o = orientations[x] & 0x7F;
      if (o >= 120) {
        dst[x] = static_cast<uint8_t>(Mean3x3(src, x, y));
        continue;
      }
      const DirectionalKernel& k = kDirectionalKernels[o];
      if (!inner_row || x < 3 || x >= w - 3) {
        dst[x] = static_cast<uint8_t>(ClippedKernel(src, x, y, k));
        continue;
      }
      const uint8_t* centre = src.row(y) + x;
      int sum = k.w0 * *centre;
      for (int i = 0; i < k.count; ++i) {
        const DirectionalTap& t = k.taps[i];
        const ptrdiff_t offset = static_cast<ptrdiff_t>(t.dy) * w + t.dx;
        sum += t.w * (centre[offset] + centre[-offset]);
      }
      dst[x] = static_cast<uint8_t>(sum / kDirectionalKernelTotal);
    }
  }
}

}  // namespace dactyra
