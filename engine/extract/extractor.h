// Feature extraction: from a grayscale image to an unpacked features record.
#pragma once

#include <cstdint>

#include "../src/context.h"
#include "../src/features_record.h"
#include "grid.h"

namespace dactyra {

// Receives every intermediate result of an extraction by stage name. Optional: an
// extraction without an observer does no extra work.
class ExtractionObserver {
 public:
  virtual ~ExtractionObserver() = default;
  virtual void OnImage(const char* stage, const Image& image) = 0;
  // Minutiae before and after filtering, in working-pixel coordinates.
  virtual void OnMinutiae(const char* stage, const Minutia* minutiae, int count) {
    (void)stage;
    (void)minutiae;
    (void)count;
  }
};

// Runs the whole extraction. pixels (width x height) is overwritten with the returned image
// when params.returned_image is not 0. Returns 0, the quality value (params.return_quality),
// -103 with `out` filled, or an error code with `out` unspecified.
int32_t ExtractFeatures(const ExtractionParams& params, int32_t width, int32_t height,
                        uint8_t* pixels, int32_t resolution, FeaturesData* out,
                        ExtractionObserver* observer = nullptr);

}  // namespace dactyra
