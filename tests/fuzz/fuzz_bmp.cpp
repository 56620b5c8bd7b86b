// Feeds arbitrary bytes to the BMP reader: it must refuse or decode, never crash or overrun.
#include <cstddef>
#include <cstdint>

#include "imaging/bmp_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dactyra::CGrayImage image;
  // A smaller pixel limit than the program's keeps every input fast.
  dactyra::DecodeBmp(data, size, image, int64_t{1} << 20);
  return 0;
}
