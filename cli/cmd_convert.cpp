// dactyra convert: reads an image in any registered format and writes it as BMP or PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "command.h"
#include "imaging/image_format.h"

namespace dactyra::cli {
namespace {

int RunConvert(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {});
  const auto& files = arguments.Positional();
  if (files.size() != 2) throw UsageError{"convert needs an input and an output file"};
  const std::string& input = files[0];
  const std::string& output = files[1];
  if (!MatchesMasks("*.bmp;*.png", GetFileName(output))) {
    throw UsageError{"the output file must end in .bmp or .png"};
  }
  CGrayImage image;
  std::string why;
  if (LoadImageFile(image, input, ImageSizeLimit(), &why) == nullptr) {
    std::fprintf(stderr, "Can not load image from file \"%s\"\n%s\n",
                 EscapeControlCharacters(input).c_str(), why.c_str());
    return kExitFailure;
  }
  if (!image.SaveToFile(output, -1)) {
    std::fprintf(stderr, "Can not save image to file \"%s\"\n",
                 EscapeControlCharacters(output).c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}

const CommandRegistration kConvert{
    {{"convert"},
     "convert an image to an 8-bit gray BMP or PNG file",
     "usage: dactyra convert IN OUT\n\n"
     "Reads IN in any supported format (BMP, PNG, TIFF; the content decides, not the\n"
     "extension), turns it into 8-bit gray as the program does, and writes OUT as a BMP or\n"
     "PNG file chosen by OUT's extension (.bmp or .png). Images of up to 268435456 pixels\n"
     "(16384 x 16384) are read, larger than extraction takes; a failed write leaves no OUT.\n",
     RunConvert}};

}  // namespace
}  // namespace dactyra::cli
