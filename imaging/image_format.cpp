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
#include "imaging/png_format.h"
#include "imaging/tiff_format.h"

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
  // first so that a save dialog's filter index is also a registry index, and TIFF, whose
  // reader accepts the least, comes last when loading.
  static CArcImageFormatBMP bmp;
  static CArcImageFormatPNG png;
  static CArcImageFormatTIFF tiff;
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

namespace {

// The format whose signature the file starts with ("PNG"), or empty when none does.
std::string SignatureOf(const std::string& file_name) {
  const InputFile file = OpenInputFile(file_name);
  uint8_t head[8] = {};
  if (!file || std::fread(head, 1, sizeof head, file.get()) < 4) return std::string();
  if (std::memcmp(head, "BM", 2) == 0) return "BMP";
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "PNG";
  if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) return "TIFF";
  return std::string();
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

// Why no format could read the file.
std::string LoadFailure(const std::string& file_name, const ImageSizeLimit& limit,
                        const ImageDimensions& refused) {
  const std::string why = RegularFileProblem(file_name);
  if (!why.empty()) return why;
  if (refused.width != 0 || refused.height != 0) {
    return FormatText("the image is %llu x %llu pixels, more than the %s allowed",
                      static_cast<unsigned long long>(refused.width),
                      static_cast<unsigned long long>(refused.height),
                      LimitText(limit, refused).c_str());
  }
  const std::string signature = SignatureOf(file_name);
  if (signature.empty()) return "it is not a BMP, PNG or TIFF image";
  return "the " + signature + " image is damaged or truncated";
}

}  // namespace

std::string RegularFileProblem(const std::string& file_name) {
  std::string why;
  OpenInputFile(file_name, &why);
  return why;
}

CArcImageFormat* LoadImageFile(CGrayImage& image, const std::string& file_name,
                               const ImageSizeLimit& limit, std::string* why) {
  ImageDimensions refused;
  for (CArcImageFormat* format : ImageFormats()) {
    if (format->CanRead() && format->Read(image, file_name, limit, &refused)) return format;
  }
  if (why != nullptr) *why = LoadFailure(file_name, limit, refused);
  return nullptr;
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
  std::string all_masks;
  std::string entries;
  for (const CArcImageFormat* format : ImageFormats()) {
    if (!format->CanRead()) continue;
    all_masks += (all_masks.empty() ? "" : ";") + format->GetMask();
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
