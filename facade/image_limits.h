// The size of image that extraction accepts, known before an image is decoded.
#pragma once

#include <cstdint>

namespace dactyra {

// Resolutions extraction accepts, in dpi.
constexpr int32_t kMinResolution = 50;
constexpr int32_t kMaxResolution = 5000;

// The widest (and tallest) image in pixels that extraction with the global context's
// parameters accepts at the resolution; a resolution outside kMinResolution..kMaxResolution
// counts as the nearest one (extraction refuses it anyway). An image reader told this refuses
// a larger image before it costs memory.
int32_t LargestExtractableSide(int32_t resolution);

}  // namespace dactyra
