// CArcImageFormat: one image file format that can read files into a CGrayImage and perhaps
// write them, and the process-wide registry of formats through which images are loaded and
// saved and file dialog filters are built. Built-in order: BMP, PNG, TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/input_file.h"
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
  // Fills the image from the file; false (image cleared) on any damage, and for an image over
  // the limit, checked before its pixels are decoded (refused, when given, then receives the
  // size the file states).
  virtual bool Read(CGrayImage& image, const std::string& file_name, const ImageSizeLimit& limit,
                    ImageDimensions* refused) = 0;
  bool Read(CGrayImage& image, const std::string& file_name) {
    return Read(image, file_name, ImageSizeLimit(), nullptr);
  }
  virtual bool Write(const CGrayImage& image, const std::string& file_name) = 0;
};

// The registered formats in registry order (the built-in ones are registered on first use).
const std::vector<CArcImageFormat*>& ImageFormats();

// The format that read the file into image, or null when none could; why (when given) then
// receives the reason in a few words: "No such file or directory", "it is a folder", "it is
// not a BMP, PNG or TIFF image", "the PNG image is damaged or truncated", or that the image
// is over the limit.
CArcImageFormat* LoadImageFile(CGrayImage& image, const std::string& file_name,
                               const ImageSizeLimit& limit = ImageSizeLimit(),
                               std::string* why = nullptr);

// "All supported (*.bmp;*.png;*.tif)|*.bmp;*.png;*.tif|Bitmap files (*.bmp)|*.bmp|..."
std::string GetOpenFilter(bool include_all_supported, bool show_masks, bool include_all_files);
// The writable formats; a filter index of this list is a registry index too, since the
// writable formats come first in the registry.
std::string GetSaveFilter(bool show_masks);

// Why the file cannot be opened for reading as a regular file ("No such file or directory",
// "it is a folder", "it is not a regular file"), or empty when it can.
std::string RegularFileProblem(const std::string& file_name);

// Creates or truncates the file and writes the bytes; false when any write fails, and the
// partly written file is then removed.
bool WriteFileBytes(const std::string& file_name, const std::vector<uint8_t>& bytes);

}  // namespace dactyra
