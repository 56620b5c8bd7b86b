// Feature extraction: from a grayscale image to an unpacked features record.
#pragma once

#include <cstdint>

#include "common/context.h"
#include "common/features_record.h"
#include "extract/grid.h"
#include "extract/minutiae.h"
#include "extract/stage_names.h"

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
  // Every detected minutia with the cause that kept it out of the record (kKept for the
  // recorded ones), in working-pixel coordinates.
  virtual void OnMinutiaRemovals(const Minutia* detected, const MinutiaRemoval* causes, int count) {
    (void)detected;
    (void)causes;
    (void)count;
  }
  // The working images' place: their top left corner (x0, y0) in the working image of the
  // whole print (working_width x working_height, at 250 dpi), before the first stage.
  virtual void OnWorkingArea(int x0, int y0, int working_width, int working_height) {
    (void)x0;
    (void)y0;
    (void)working_width;
    (void)working_height;
  }
};

// Runs the whole extraction. pixels (width x height) is overwritten with the returned image
// when params.returned_image is not 0. Returns 0, the quality value (params.return_quality),
// -103 with `out` filled, or an error code with `out` unspecified.
int32_t ExtractFeatures(const ExtractionParams& params, int32_t width, int32_t height,
                        uint8_t* pixels, int32_t resolution, FeaturesData* out,
                        ExtractionObserver* observer = nullptr);

}  // namespace dactyra
