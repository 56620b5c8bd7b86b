// What vendor libraries hand the scanner modules: bitmaps with a header of their own, large
// images to be converted to 500 dpi, images for the Authentec quality test. Any bytes are
// refused or read, never overrun. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scanners/vendors/authentec_quality.h"
#include "scanners/vendors/resample_700.h"
#include "scanners/vendors/vendor_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t* bytes = data + 3;
  const size_t length = size - 3;
  if (data[0] % 3 == 0) {
    dactyra::scanners::BitmapView view;
    if (dactyra::scanners::ReadBitmap(bytes, length, view)) {
      dactyra::scanners::Coverage(view.pixels, view.width, view.height);
    }
    return 0;
  }
  // An image of the given sides (up to 255 × 255) filled from the rest of the input.
  const int32_t width = data[1], height = data[2];
  if (width == 0 || height == 0 || length < static_cast<size_t>(width) * height) return 0;
  if (data[0] % 3 == 1) {
    std::vector<uint8_t> output;
    int32_t out_width, out_height;
    dactyra::scanners::ConvertLargeImage(bytes, width, height, output, out_width, out_height);
  } else {
    dactyra::scanners::authentec::QualityRejects(
        dactyra::scanners::authentec::MakeGreyImage(bytes, width, height), 1, 1.0);
  }
  return 0;
}
