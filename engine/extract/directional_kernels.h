// Five-sample line kernels along each ridge orientation 0..119, used to smooth images along
// their ridges. Each tap is applied at (y + dy, x + dx) and mirrored at (y - dy, x - dx);
// w0 + 2 * (sum of the tap weights) = kDirectionalKernelTotal for every orientation.
#pragma once

#include <cstdint>

namespace dactyra {

constexpr int kDirectionalKernelTotal = 25755;

struct DirectionalTap {
  int8_t dy, dx;
  int16_t w;
};

struct DirectionalKernel {
  int16_t w0;
  int8_t count;
  DirectionalTap taps[6];
};

extern const DirectionalKernel kDirectionalKernels[120];

}  // namespace dactyra
