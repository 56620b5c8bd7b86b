// CArcImageFormat: one image file format that can read files into a CGrayImage and perhaps
// write them, and the process-wide registry of formats through which images are loaded and
// saved and file dialog filters are built. Built-in order: BMP, PNG, WSQ (the writable ones),
// TIFF, JPEG 2000, JPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/gray_image.h"

namespace dactyra {

// What a reader tells besides the pixels.
struct ImageReadReport {
  // The size an image over the limit states; 0 x 0 when none was refused.
  ImageDimensions refused;
  // The resolution in dpi the file states and the program uses, 0 when it states none. Only
  // WSQ files' resolution is read: their NIST comment states the scanned resolution, while
  // the resolution fields of the other formats are too often left at a tool's default.
  int32_t resolution = 0;
  // Why a file the reader took for its own could not be read, in a few words ("the DQT
  // segment is 12 bytes long, 389 are expected"); empty when the reader has no more to say.
  std::string problem;
};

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
  // The format's name in messages: "BMP", "JPEG 2000".
  virtual std::string GetName() const = 0;
  // Whether a file that begins with these bytes (at most kSignatureBytes, fewer for a
  // shorter file) is of this format, by its signature alone.
  virtual bool Recognizes(const uint8_t* head, size_t size) const = 0;
  // The resolution the file held in memory states (see ImageReadReport), read from its
  // header without decoding pixels; 0 when it states none or is not of this format.
  virtual int32_t StatedResolution(const uint8_t*, size_t) const { return 0; }
  // Fills the image from the file held in memory; false on any damage, and for an image over
  // the limit, checked before its pixels are decoded (the report, when given, then receives
  // the size the file states). A reader that takes the bytes for its own clears the image when
  // it fails.
  virtual bool Decode(const uint8_t* data, size_t size, CGrayImage& image,
                      const ImageSizeLimit& limit, ImageReadReport* report) = 0;
  // Decode of the file's content; false, the image as it was, when the file cannot be read.
  bool Read(CGrayImage& image, const std::string& file_name,
            const ImageSizeLimit& limit = ImageSizeLimit(), ImageReadReport* report = nullptr);
  virtual bool Write(const CGrayImage& image, const std::string& file_name) = 0;
};

// How many leading bytes Recognizes is given.
constexpr size_t kSignatureBytes = 16;

// The registered formats in registry order (the built-in ones are registered on first use).
const std::vector<CArcImageFormat*>& ImageFormats();

// The format that read the file into image, or null when none could; why (when given) then
// receives the reason in a few words: "No such file or directory", "it is a folder", "it is
// not a BMP, PNG, WSQ, TIFF, JPEG 2000 or JPEG image", "the PNG image is damaged or
// truncated", "the WSQ image is damaged: ...", or that the image is over the limit. The
// resolution the file states (see ImageReadReport) goes to resolution when given.
CArcImageFormat* LoadImageFile(CGrayImage& image, const std::string& file_name,
                               const ImageSizeLimit& limit = ImageSizeLimit(),
                               std::string* why = nullptr, int32_t* resolution = nullptr);

// The two halves of LoadImageFile, for a caller whose limit depends on the resolution the
// file states. ReadImageFileBytes: false (why receives the reason) when the file cannot be
// read. DecodeImageBytes: as LoadImageFile, over bytes read from file_name.
bool ReadImageFileBytes(const std::string& file_name, std::vector<uint8_t>& bytes,
                        std::string* why = nullptr);
CArcImageFormat* DecodeImageBytes(CGrayImage& image, const std::vector<uint8_t>& bytes,
                                  const ImageSizeLimit& limit = ImageSizeLimit(),
                                  std::string* why = nullptr, int32_t* resolution = nullptr);
// The resolution the bytes state through the format that recognizes them; 0 for none.
int32_t StatedImageResolution(const std::vector<uint8_t>& bytes);

// The masks of the readable formats joined by ";": "*.bmp;*.png;...".
std::string ReadableImageMasks();

// "All supported (*.bmp;*.png;...)|*.bmp;*.png;...|Bitmap files (*.bmp)|*.bmp|..."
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
