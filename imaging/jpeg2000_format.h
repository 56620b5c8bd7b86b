// CArcImageFormatJPEG2000: JPEG 2000 files (JP2 files and bare codestreams) through
// OpenJPEG, as 1000 ppi fingerprints are exchanged. Reads gray and colour of any sample
// precision: samples are scaled to 8 bits, colour becomes (red + green + blue) / 3 as in the
// PNG reader, and a YCC image gives its luminance. Truncated codestreams fail instead of
// decoding partly. It does not write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_format.h"

namespace dactyra {

// Decodes a JPEG 2000 file held in memory; false (image cleared) on any damage, with
// OpenJPEG's words in the report's problem, or when it is over the limit, checked on the
// header before any tile is decoded.
bool DecodeJpeg2000(const uint8_t* data, size_t size, CGrayImage& image,
                    const ImageSizeLimit& limit = ImageSizeLimit(),
                    ImageReadReport* report = nullptr);

class CArcImageFormatJPEG2000 : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return false; }
  std::string GetMask() const override { return "*.jp2;*.j2k;*.jpc"; }
  std::string GetDescription() const override { return "JPEG 2000 files"; }
  std::string GetName() const override { return "JPEG 2000"; }
  bool Recognizes(const uint8_t* head, size_t size) const override;
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override {
    return DecodeJpeg2000(data, size, image, limit, report);
  }
  bool Write(const CGrayImage&, const std::string&) override { return false; }
};

}  // namespace dactyra
