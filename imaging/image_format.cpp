#include "imaging/image_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/exception.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "imaging/bmp_format.h"
#include "imaging/jpeg2000_format.h"
#include "imaging/jpeg_format.h"
#include "imaging/png_format.h"
#include "imaging/tiff_format.h"
#include "imaging/wsq_format.h"

namespace dactyra {

namespace {

// The list itself, without the built-in formats: the base constructor registers through it
// while the built-ins are being constructed.
std::vector<CArcImageFormat*>& Registry() {
  static std::vector<CArcImageFormat*> registry;
  return registry;
}

void RegisterBuiltinFormats() {
  // Constructed once, in this order, on the first use of the registry. Writable formats come
  // first so that a save dialog's filter index is also a registry index; the read-only ones
  // follow, and loading asks each in this order whether it recognizes the file's signature.
  static CArcImageFormatBMP bmp;
  static CArcImageFormatPNG png;
  static CArcImageFormatWSQ wsq;
  static CArcImageFormatTIFF tiff;
  static CArcImageFormatJPEG2000 jpeg2000;
  static CArcImageFormatJPEG jpeg;
}

}  // namespace

CArcImageFormat::CArcImageFormat() {
  Registry().push_back(this);
}

CArcImageFormat::~CArcImageFormat() {
  auto& registry = Registry();
  const auto it = std::find(registry.begin(), registry.end(), this);
  if (it != registry.end()) registry.erase(it);
}

const std::vector<CArcImageFormat*>& ImageFormats() {
  RegisterBuiltinFormats();
  return Registry();
}

bool CArcImageFormat::Read(CGrayImage& image, const std::string& file_name,
                           const ImageSizeLimit& limit, ImageReadReport* report) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file_name, bytes)) return false;
  return Decode(bytes.data(), bytes.size(), image, limit, report);
}

namespace {

// The readable format whose signature the bytes start with, or null.
const CArcImageFormat* RecognizingFormat(const std::vector<uint8_t>& bytes) {
  const size_t head = std::min(bytes.size(), kSignatureBytes);
  for (const CArcImageFormat* format : ImageFormats()) {
    if (format->CanRead() && format->Recognizes(bytes.data(), head)) return format;
  }
  return nullptr;
}

// "BMP, PNG, WSQ, TIFF, JPEG 2000 or JPEG"
std::string ReadableFormatNames() {
  std::vector<std::string> names;
  for (const CArcImageFormat* format : ImageFormats()) {
    if (format->CanRead()) names.push_back(format->GetName());
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The bound the image broke: its width or height, else its pixel count.
std::string LimitText(const ImageSizeLimit& limit, const ImageDimensions& refused) {
  if (refused.width > static_cast<uint64_t>(limit.max_width) ||
      refused.height > static_cast<uint64_t>(limit.max_height)) {
    return FormatText("%lld x %lld", static_cast<long long>(limit.max_width),
                      static_cast<long long>(limit.max_height));
  }
  return FormatText("%lld pixels", static_cast<long long>(limit.max_pixels));
}

// Why no format could read the bytes.
std::string DecodeFailure(const std::vector<uint8_t>& bytes, const ImageSizeLimit& limit,
                          const ImageReadReport& report) {
  if (report.refused.width != 0 || report.refused.height != 0) {
    return FormatText("the image is %llu x %llu pixels, more than the %s allowed",
                      static_cast<unsigned long long>(report.refused.width),
                      static_cast<unsigned long long>(report.refused.height),
                      LimitText(limit, report.refused).c_str());
  }
  const CArcImageFormat* format = RecognizingFormat(bytes);
  if (format == nullptr) return "it is not a " + ReadableFormatNames() + " image";
  if (!report.problem.empty())
    return "the " + format->GetName() + " image is damaged: " + report.problem;
  return "the " + format->GetName() + " image is damaged or truncated";
}

}  // namespace

std::string RegularFileProblem(const std::string& file_name) {
  std::string why;
  OpenInputFile(file_name, &why);
  return why;
}

bool ReadImageFileBytes(const std::string& file_name, std::vector<uint8_t>& bytes,
                        std::string* why) {
  if (ReadFileBytes(file_name, bytes)) return true;
  if (why != nullptr) {
    *why = RegularFileProblem(file_name);
    if (why->empty()) *why = "it can not be read";
  }
  return false;
}

CArcImageFormat* DecodeImageBytes(CGrayImage& image, const std::vector<uint8_t>& bytes,
                                  const ImageSizeLimit& limit, std::string* why,
                                  int32_t* resolution) {
  // A format that fails passes the bytes on to the next; the first that could say why (an
  // image over the limit, a named damage) words the message.
  ImageReadReport first_reason;
  for (CArcImageFormat* format : ImageFormats()) {
    if (!format->CanRead()) continue;
    ImageReadReport report;
    if (format->Decode(bytes.data(), bytes.size(), image, limit, &report)) {
      if (resolution != nullptr) *resolution = report.resolution;
      return format;
    }
    const bool has_reason =
        report.refused.width != 0 || report.refused.height != 0 || !report.problem.empty();
    const bool had_reason = first_reason.refused.width != 0 || first_reason.refused.height != 0 ||
                            !first_reason.problem.empty();
    if (has_reason && !had_reason) first_reason = report;
  }
  if (why != nullptr) *why = DecodeFailure(bytes, limit, first_reason);
  image.Clear();
  return nullptr;
}

int32_t StatedImageResolution(const std::vector<uint8_t>& bytes) {
  const CArcImageFormat* format = RecognizingFormat(bytes);
  return format != nullptr ? format->StatedResolution(bytes.data(), bytes.size()) : 0;
}

CArcImageFormat* LoadImageFile(CGrayImage& image, const std::string& file_name,
                               const ImageSizeLimit& limit, std::string* why, int32_t* resolution) {
  std::vector<uint8_t> bytes;
  if (!ReadImageFileBytes(file_name, bytes, why)) {
    image.Clear();
    return nullptr;
  }
  return DecodeImageBytes(image, bytes, limit, why, resolution);
}

std::string ReadableImageMasks() {
  std::string masks;
  for (const CArcImageFormat* format : ImageFormats()) {
    if (format->CanRead()) masks += (masks.empty() ? "" : ";") + format->GetMask();
  }
  return masks;
}

bool CGrayImage::LoadFromFile(const std::string& file_name) {
  return LoadImageFile(*this, file_name) != nullptr;
}

bool CGrayImage::SaveToFile(const std::string& file_name, int format_index) const {
  if (!pixels_) return false;
  const auto& formats = ImageFormats();
  const std::string ext = GetExt(file_name);
  CArcImageFormat* format = nullptr;
  if (format_index == -1) {
    if (ext.empty()) return false;
    for (CArcImageFormat* candidate : formats) {
      if (candidate->CanWrite() && MatchesMasks(candidate->GetMask(), "x." + ext)) {
        format = candidate;
        break;
      }
    }
    if (format == nullptr) return false;
  } else {
    if (format_index < 0 || static_cast<size_t>(format_index) >= formats.size()) {
      throw CException("Vector index out of bounds");
    }
    format = formats[static_cast<size_t>(format_index)];
  }
  if (!format->CanWrite()) return false;
  const std::string target =
      ext.empty() ? ChangeExt(file_name, MaskExt(format->GetMask(), 0)) : file_name;
  return format->Write(*this, target);
}

std::string GetOpenFilter(bool include_all_supported, bool show_masks, bool include_all_files) {
  const std::string all_masks = ReadableImageMasks();
  std::string entries;
  for (const CArcImageFormat* format : ImageFormats()) {
    if (!format->CanRead()) continue;
    entries =
        AppendFilter(entries, FilterEntry(format->GetDescription(), format->GetMask(), show_masks));
  }
  std::string filter;
  if (include_all_supported && !all_masks.empty()) {
    filter = FilterEntry("All supported", all_masks, show_masks);
  }
  if (!entries.empty()) filter = AppendFilter(filter, entries);
  if (include_all_files) filter = AppendFilter(filter, AllFilesEntry(show_masks));
  return filter;
}

std::string GetSaveFilter(bool show_masks) {
  std::string filter;
  for (const CArcImageFormat* format : ImageFormats()) {
    if (format->CanWrite()) {
      filter = AppendFilter(filter,
                            FilterEntry(format->GetDescription(), format->GetMask(), show_masks));
    }
  }
  return filter;
}

bool WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(file_name.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  struct stat status {};
  const bool regular = ::fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  const bool closed = std::fclose(file) == 0;
  // A partly written file would pass for an image; a device written to stays.
  if (!(written && closed) && regular) std::remove(file_name.c_str());
  return written && closed;
}

}  // namespace dactyra
