#include "extractor.h"

namespace dactyra {

int32_t ExtractFeatures(const ExtractionParams& params, int32_t width, int32_t height,
                        uint8_t* pixels, int32_t resolution, FeaturesData* out,
                        ExtractionObserver* observer) {
  (void)params;
  (void)width;
  (void)height;
  (void)pixels;
  (void)resolution;
  (void)out;
  (void)observer;
  return DACTYRA_E_NOT_IMPLEMENTED;
}

}  // namespace dactyra
