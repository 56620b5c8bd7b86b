// CArcImageFormatJPEG: JPEG files through libjpeg-turbo. Reads gray and colour (YCbCr, RGB)
// baseline and progressive images at 8 bits; colour becomes (red + green + blue) / 3 as in
// the PNG reader. Every warning the library gives (data cut short, corrupt data) fails the
// read, so that a damaged file never passes for an image. It does not write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_format.h"

namespace dactyra {

// Decodes a JPEG file held in memory; false (image cleared) on any damage, with the
// library's words in the report's problem, or when it is over the limit, checked on the
// header before any pixel is decoded.
bool DecodeJpeg(const uint8_t* data, size_t size, CGrayImage& image,
                const ImageSizeLimit& limit = ImageSizeLimit(), ImageReadReport* report = nullptr);

class CArcImageFormatJPEG : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return false; }
  std::string GetMask() const override { return "*.jpg;*.jpeg"; }
  std::string GetDescription() const override { return "JPEG files"; }
  std::string GetName() const override { return "JPEG"; }
  bool Recognizes(const uint8_t* head, size_t size) const override {
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override {
    return DecodeJpeg(data, size, image, limit, report);
  }
  bool Write(const CGrayImage&, const std::string&) override { return false; }
};

}  // namespace dactyra
