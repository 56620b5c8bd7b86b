// Feeds arbitrary bytes to the JPEG reader: it must refuse or decode, never crash or overrun.
#include <cstddef>
#include <cstdint>

#include "imaging/jpeg_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dactyra::CGrayImage image;
  dactyra::ImageReadReport report;
  // A smaller pixel limit than the program's keeps every input fast.
  dactyra::DecodeJpeg(data, size, image, int64_t{1} << 20, &report);
  return 0;
}
