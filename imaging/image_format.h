// CArcImageFormat: one image file format that can read files into a CGrayImage and perhaps
// write them, and the process-wide registry of formats through which images are loaded and
// saved and file dialog filters are built. Built-in order: BMP, PNG, TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gray_image.h"

namespace dactyra {

class CArcImageFormat {
 public:
  // Appends the format to the registry; the destructor takes it out.
  CArcImageFormat();
  virtual ~CArcImageFormat();
  CArcImageFormat(const CArcImageFormat&) = delete;
  CArcImageFormat& operator=(const CArcImageFormat&) = delete;

  virtual bool CanRead() const = 0;
  virtual bool CanWrite() const = 0;
  // One or more ";"-separated masks: "*.bmp".
  virtual std::string GetMask() const = 0;
  // Shown in file dialogs: "Bitmap files".
  virtual std::string GetDescription() const = 0;
  // Fills the image from the file; false (image cleared) on any damage.
  virtual bool Read(CGrayImage& image, const std::string& file_name) = 0;
  virtual bool Write(const CGrayImage& image, const std::string& file_name) = 0;
};

// The registered formats in registry order (the built-in ones are registered on first use).
const std::vector<CArcImageFormat*>& ImageFormats();

// The format that read the file into image, or null when none could.
CArcImageFormat* LoadImageFile(CGrayImage& image, const std::string& file_name);

// "All supported (*.bmp;*.png;*.tif)|*.bmp;*.png;*.tif|Bitmap files (*.bmp)|*.bmp|..."
std::string GetOpenFilter(bool include_all_supported, bool show_masks, bool include_all_files);
// The writable formats; a filter index of this list is a registry index too, since the
// writable formats come first in the registry.
std::string GetSaveFilter(bool show_masks);

// Reads a whole file; false when it cannot be opened or read or is larger than max_bytes.
bool ReadFileBytes(const std::string& file_name, std::vector<uint8_t>& bytes,
                   uint64_t max_bytes = uint64_t{1} << 32);
// Creates or truncates the file and writes the bytes; false when any write fails.
bool WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes);

}  // namespace dactyra
