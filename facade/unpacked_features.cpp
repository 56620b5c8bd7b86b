#include "facade/unpacked_features.h"

#include "facade/engine_facade.h"

namespace dactyra {

UnpackedFeatures UnpackFeatures(const uint8_t* record) {
  UnpackedFeatures features;
  features.g = static_cast<uint8_t>(EngineCheck(FeaturesGetG(record)));
  const int32_t minutia_count = EngineCheck(FeaturesGetMinutiaCount(record));
  features.minutiae.resize(static_cast<size_t>(minutia_count));
  if (minutia_count > 0) EngineCheck(FeaturesGetMinutiae(record, features.minutiae.data()));
  const int32_t point_count = EngineCheck(FeaturesGetSingularPointCount(record));
  features.singular_points.resize(static_cast<size_t>(point_count));
  if (point_count > 0) {
    EngineCheck(FeaturesGetSingularPoints(record, features.singular_points.data()));
  }
  EngineCheck(FeaturesGetBlockedOrientationsSize(record, &features.orientation_width,
                                                 &features.orientation_height));
  features.orientations.resize(static_cast<size_t>(features.orientation_width) *
                               static_cast<size_t>(features.orientation_height));
  if (!features.orientations.empty()) {
    EngineCheck(FeaturesGetBlockedOrientations(record, features.orientations.data()));
  }
  return features;
}

int32_t PackFeatures(const UnpackedFeatures& features, uint8_t* buffer) {
  return EngineCheck(FeaturesCompose(
      features.g, static_cast<int32_t>(features.minutiae.size()), features.minutiae.data(),
      static_cast<int32_t>(features.singular_points.size()), features.singular_points.data(),
      features.orientation_width, features.orientation_height, features.orientations.data(),
      buffer));
}

}  // namespace dactyra
