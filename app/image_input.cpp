#include "app/image_input.h"

#include <vector>

#include "facade/image_limits.h"

namespace dactyra {

const CArcImageFormat* LoadImageForExtraction(const std::string& file_name, int32_t& resolution,
                                              CGrayImage& image, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!ReadImageFileBytes(file_name, bytes, &why)) {
    image.Clear();
    return nullptr;
  }
  const int32_t stated = StatedImageResolution(bytes);
  const int32_t used = stated > 0 ? stated : resolution;
  const int32_t side = LargestExtractableSide(used);
  const CArcImageFormat* format = DecodeImageBytes(image, bytes, ImageSizeLimit(side, side), &why);
  if (format != nullptr) resolution = used;
  return format;
}

}  // namespace dactyra
