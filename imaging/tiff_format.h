// CArcImageFormatTIFF: reads the first image of a baseline TIFF file (bilevel, 4-, 8- and
// 16-bit gray, palette, 8- and 16-bit RGB; uncompressed, LZW or PackBits; strips or tiles;
// either byte order) into 8-bit gray. It does not write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_format.h"

namespace dactyra {

// Decodes a TIFF file held in memory. On failure the image is cleared. Every read is
// checked against size. An image over the limit fails (refused, when given, receives its
// stated size).
bool DecodeTiff(const uint8_t* data, size_t size, CGrayImage& image,
                const ImageSizeLimit& limit = ImageSizeLimit(), ImageDimensions* refused = nullptr);

class CArcImageFormatTIFF : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return false; }
  std::string GetMask() const override { return "*.tif"; }
  std::string GetDescription() const override { return "TIFF files"; }
  std::string GetName() const override { return "TIFF"; }
  bool Recognizes(const uint8_t* head, size_t size) const override;
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override {
    return DecodeTiff(data, size, image, limit, report != nullptr ? &report->refused : nullptr);
  }
  bool Write(const CGrayImage&, const std::string&) override { return false; }
};

}  // namespace dactyra
