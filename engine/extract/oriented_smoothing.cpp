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

// The interior kernels of one image width: every kernel padded to six taps (weight 0 at
// offset 0 adds nothing) with the taps' pointer offsets precomputed.
struct RowKernel {
  int32_t w0;
  int32_t w[6];
  ptrdiff_t offset[6];
};

void SmoothAlongOrientation(const Image& s, Image& p) {
  const int w = p.width(), h = p.height();
  const Image src = p;
  RowKernel kernels[120];
  for (int o = 0; o < 120; ++o) {
    const DirectionalKernel& k = kDirectionalKernels[o];
    RowKernel& r = kernels[o];
    r.w0 = k.w0;
    for (int i = 0; i < 6; ++i) {
      const bool used = i < k.count;
      r.w[i] = used ? k.taps[i].w : 0;
      r.offset[i] = used ? static_cast<ptrdiff_t>(k.taps[i].dy) * w + k.taps[i].dx : 0;
    }
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* orientations = s.row(y);
    uint8_t* dst = p.row(y);
    const bool inner_row = y >= 3 && y < h - 3;
    for (int x = 0; x < w; ++x) {
      const int o = orientations[x] & 0x7F;
      const bool inner = inner_row && x >= 3 && x < w - 3;
      if (o >= 120) {
        if (inner) {
          const uint8_t* up = src.row(y - 1) + x;
          const uint8_t* mid = src.row(y) + x;
          const uint8_t* down = src.row(y + 1) + x;
          const int sum =
              up[-1] + up[0] + up[1] + mid[-1] + mid[0] + mid[1] + down[-1] + down[0] + down[1];
          dst[x] = static_cast<uint8_t>(sum / 9);
        } else {
          dst[x] = static_cast<uint8_t>(Mean3x3(src, x, y));
        }
        continue;
      }
      if (!inner) {
        dst[x] = static_cast<uint8_t>(ClippedKernel(src, x, y, kDirectionalKernels[o]));
        continue;
      }
      const RowKernel& k = kernels[o];
      const uint8_t* centre = src.row(y) + x;
      int sum = k.w0 * *centre;
      for (int i = 0; i < 6; ++i) {
        sum += k.w[i] * (centre[k.offset[i]] + centre[-k.offset[i]]);
      }
      dst[x] = static_cast<uint8_t>(sum / kDirectionalKernelTotal);
    }
  }
}

}  // namespace dactyra
