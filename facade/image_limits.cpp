#include "facade/image_limits.h"

#include <algorithm>

#include "facade/engine_facade.h"

namespace dactyra {

namespace {

// The extraction parameter that bounds the sides of the working image, and the resolution of
// the working image that every input is resampled to.
constexpr int32_t kMaximalWorkingSizeParameter = 10099;
constexpr int64_t kWorkingResolution = 250;

}  // namespace

int32_t LargestExtractableSide(int32_t resolution) {
  const int64_t dpi = std::clamp(resolution, kMinResolution, kMaxResolution);
  const int64_t working_side = GetEngineInt(kMaximalWorkingSizeParameter);
  // Extraction takes a side s when s * 250 / dpi, rounded down, is at most the working side.
  const int64_t side = ((working_side + 1) * dpi - 1) / kWorkingResolution;
  return static_cast<int32_t>(std::min<int64_t>(side, INT32_MAX));
}

}  // namespace dactyra
