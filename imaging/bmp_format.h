// CArcImageFormatBMP: Windows bitmaps. Reads 1, 4, 8, 16, 24 and 32 bits per pixel,
// run-length compressed palette bitmaps, bit-field masks and top-down bitmaps, turning colour
// into gray as (blue + green + red) / 3; writes 8-bit bitmaps with a gray palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/image_format.h"

namespace dactyra {

enum class BmpDecodeResult {
  kOk,
  kNotBmp,   // no bitmap at all: the image is left as it was
  kDamaged,  // a bitmap this reader cannot take: the image is cleared
};

// Decodes a bitmap held in memory into image. Every read is checked against size. An image
// over the limit is damaged for this reader (refused, when given, receives its stated size).
BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size, CGrayImage& image,
                          const ImageSizeLimit& limit = ImageSizeLimit(),
                          ImageDimensions* refused = nullptr);
// The image as an 8-bit bitmap with a gray palette, bottom row first.
std::vector<uint8_t> EncodeBmp(const CGrayImage& image);

class CArcImageFormatBMP : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  std::string GetMask() const override { return "*.bmp"; }
  std::string GetDescription() const override { return "Bitmap files"; }
  std::string GetName() const override { return "BMP"; }
  bool Recognizes(const uint8_t* head, size_t size) const override {
    return size >= 2 && head[0] == 'B' && head[1] == 'M';
  }
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override;
  bool Write(const CGrayImage& image, const std::string& file_name) override;
};

}  // namespace dactyra
