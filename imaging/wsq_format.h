// CArcImageFormatWSQ: WSQ files, the wavelet scalar quantization codec of the FBI's
// fingerprint image compression specification (version 3.1), in which law-enforcement data
// and most public NIST data sets come. Reads and writes 8-bit gray; the NIST comment's PPI
// is the file's stated resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_format.h"

namespace dactyra {

// How an image is written as WSQ.
struct WsqEncoding {
  // The rate aimed at, in bits per pixel: 0.75 is the rate in common use (about 15:1).
  double bitrate = 0.75;
  // The resolution the NIST comment states; -1 when it is not known.
  int32_t ppi = -1;
};
constexpr double kLowestWsqBitrate = 0.01;
constexpr double kHighestWsqBitrate = 8.0;

// Decodes a WSQ file held in memory; false (image cleared) when it is not WSQ, is damaged
// (the report's problem then names what is wrong) or is over the limit, which is checked
// when the frame header is read, before any coded data.
bool DecodeWsq(const uint8_t* data, size_t size, CGrayImage& image,
               const ImageSizeLimit& limit = ImageSizeLimit(), ImageReadReport* report = nullptr);

// The PPI the NIST comments before the first block state (0 when none does, or -1 is
// stated), without decoding the image.
int32_t WsqStatedResolution(const uint8_t* data, size_t size);

// The image as a WSQ file; false (why, when given, receives the reason) for an empty image,
// a side over 65535 or a bit rate outside kLowestWsqBitrate..kHighestWsqBitrate.
bool EncodeWsq(const CGrayImage& image, const WsqEncoding& encoding, std::vector<uint8_t>& out,
               std::string* why = nullptr);

class CArcImageFormatWSQ : public CArcImageFormat {
 public:
  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  std::string GetMask() const override { return "*.wsq"; }
  std::string GetDescription() const override { return "WSQ files"; }
  std::string GetName() const override { return "WSQ"; }
  bool Recognizes(const uint8_t* head, size_t size) const override;
  int32_t StatedResolution(const uint8_t* data, size_t size) const override {
    return WsqStatedResolution(data, size);
  }
  bool Decode(const uint8_t* data, size_t size, CGrayImage& image, const ImageSizeLimit& limit,
              ImageReadReport* report) override {
    return DecodeWsq(data, size, image, limit, report);
  }
  // At the default rate, the resolution not stated.
  bool Write(const CGrayImage& image, const std::string& file_name) override;
};

// Writes the image as a WSQ file with the encoding; false when it cannot be encoded (why
// receives the reason) or written.
bool SaveWsqFile(const CGrayImage& image, const std::string& file_name, const WsqEncoding& encoding,
                 std::string* why = nullptr);

}  // namespace dactyra
