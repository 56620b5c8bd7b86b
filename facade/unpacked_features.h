// A features record unpacked for the views and for recomposition: G, minutiae, singular
// points and blocked orientations, read and written through the engine's record accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra {

struct UnpackedFeatures {
  uint8_t g = 255;
  std::vector<Minutia> minutiae;
  std::vector<SingularPoint> singular_points;
  int32_t orientation_width = 0;
  int32_t orientation_height = 0;
  // Row-major, orientation_width × orientation_height.
  std::vector<uint8_t> orientations;

  bool Empty() const { return minutiae.empty() && singular_points.empty() && orientations.empty(); }
  void Clear() { *this = UnpackedFeatures(); }
};

// The size of every features buffer of the application: the engine's largest record.
constexpr int32_t kFeaturesBufferSize = DACTYRA_MAX_FEATURES_SIZE;

// Reads a record the engine has written. Engine errors raise the engine error exception.
UnpackedFeatures UnpackFeatures(const uint8_t* record);
// Writes the record into buffer (kFeaturesBufferSize bytes) and returns its size; engine
// errors raise the engine error exception.
int32_t PackFeatures(const UnpackedFeatures& features, uint8_t* buffer);

}  // namespace dactyra
