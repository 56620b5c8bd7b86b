// Feeds arbitrary bytes to the WSQ reader, and to the header scan that finds the resolution
// it states: they must refuse or decode, never crash, overrun or hang.
#include <cstddef>
#include <cstdint>

#include "imaging/wsq_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dactyra::WsqStatedResolution(data, size);
  dactyra::CGrayImage image;
  dactyra::ImageReadReport report;
  // A smaller pixel limit than the program's keeps every input fast.
  dactyra::DecodeWsq(data, size, image, int64_t{1} << 20, &report);
  return 0;
}
