// dactyra info: the format, size and pixel statistics of an image file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/command.h"
#include "imaging/image_format.h"

namespace dactyra::cli {
namespace {

int RunInfo(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {});
  if (arguments.Positional().size() != 1) throw UsageError{"info needs one image file"};
  const std::string& file = arguments.Positional()[0];
  CGrayImage image;
  std::string why;
  int32_t resolution = 0;
  const CArcImageFormat* format = LoadImageFile(image, file, ImageSizeLimit(), &why, &resolution);
  if (format == nullptr) {
    std::fprintf(stderr, "Can not load image from file \"%s\"\n%s\n",
                 EscapeControlCharacters(file).c_str(), why.c_str());
    return kExitFailure;
  }
  uint8_t low = 255;
  uint8_t high = 0;
  uint64_t sum = 0;
  const uint8_t* pixels = image.Pixels();
  for (int32_t i = 0; i < image.Size(); ++i) {
    low = pixels[i] < low ? pixels[i] : low;
    high = pixels[i] > high ? pixels[i] : high;
    sum += pixels[i];
  }
  std::printf("file: %s\n", EscapeControlCharacters(file).c_str());
  std::printf("format: %s\n", format->GetDescription().c_str());
  std::printf("size: %d x %d\n", image.Width(), image.Height());
  if (resolution > 0) std::printf("resolution: %d dpi\n", resolution);
  std::printf("min: %d\nmax: %d\n", low, high);
  std::printf(
      "mean: %s\n",
      FormatText("%.2f", static_cast<double>(sum) / static_cast<double>(image.Size())).c_str());
  return kExitSuccess;
}

const CommandRegistration kInfo{
    {{"info"},
     "show an image file's format, size and gray statistics",
     "usage: dactyra info IMAGE\n\n"
     "Reads IMAGE in any supported format and prints the format that read it, its width and\n"
     "height in pixels, the resolution it states (WSQ files), and the minimum, maximum and\n"
     "mean of its 8-bit gray samples. Images of up to 268435456 pixels (16384 x 16384) are\n"
     "read, larger than extraction takes.\n",
     RunInfo}};

}  // namespace
}  // namespace dactyra::cli
