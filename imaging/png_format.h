// CArcImageFormatPNG: PNG files through libpng, the format of most public fingerprint sets.
// Reads gray, palette, RGB and their alpha forms at 1 to 16 bits, interlaced or not: samples
// narrower than 8 bits are scaled to 0..255, 16-bit samples keep their high byte, alpha is
// ignored and colour becomes (red + green + blue) / 3. Writes 8-bit gray.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image_format.h"

namespace dactyra {

// Decodes a PNG file held in memory; false (image cleared) on any damage or when the image
// is over the limit (refused, when given, then receives its stated size).
bool DecodePng(const uint8_t* data, size_t size, CGrayImage& image,
               const ImageSizeLimit& limit = ImageSizeLimit(), ImageDimensions* refused = nullptr);
// The image as an 8-bit gray PNG; false when libpng fails.
bool EncodePng(const CGrayImage& image, std::vector<uint8_t>& out);

class CArcImageFormatPNG : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  std::string GetMask() const override { return "*.png"; }
  std::string GetDescription() const override { return "PNG files"; }
  std::string GetName() const override { return "PNG"; }
  bool Recognizes(const uint8_t* head, size_t size) const override;
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override {
    return DecodePng(data, size, image, limit, report != nullptr ? &report->refused : nullptr);
  }
  bool Write(const CGrayImage& image, const std::string& file_name) override;
};

}  // namespace dactyra
