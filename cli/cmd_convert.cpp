// dactyra convert: reads an image in any registered format and writes it as BMP, PNG or WSQ.
#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/command.h"
#include "imaging/image_format.h"
#include "imaging/wsq_format.h"

namespace dactyra::cli {
namespace {

// The WSQ encoding the options ask for: --bitrate, and the resolution of --dpi, else the
// one the input states, else none.
WsqEncoding WsqOptions(const Arguments& arguments, int32_t stated_resolution) {
  WsqEncoding encoding;
  if (arguments.Has("--bitrate")) {
    const std::string text = arguments.Value("--bitrate");
    double bitrate = 0;
    try {
      bitrate = StrToFloat(text);
    } catch (const CException&) {
      throw UsageError{"--bitrate \"" + EscapeControlCharacters(text) + "\" is not a number"};
    }
    if (!(bitrate >= kLowestWsqBitrate && bitrate <= kHighestWsqBitrate)) {
      throw UsageError{FormatText("--bitrate must lie in %g..%g bits per pixel", kLowestWsqBitrate,
                                  kHighestWsqBitrate)};
    }
    encoding.bitrate = bitrate;
  }
  if (arguments.Has("--dpi")) {
    encoding.ppi = CheckedResolution(arguments);
  } else if (stated_resolution > 0) {
    encoding.ppi = stated_resolution;
  }
  return encoding;
}

int RunConvert(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--bitrate", "--dpi"});
  const auto& files = arguments.Positional();
  if (files.size() != 2) throw UsageError{"convert needs an input and an output file"};
  const std::string& input = files[0];
  const std::string& output = files[1];
  if (!MatchesMasks("*.bmp;*.png;*.wsq", GetFileName(output))) {
    throw UsageError{"the output file must end in .bmp, .png or .wsq"};
  }
  const bool wsq = MatchesMasks("*.wsq", GetFileName(output));
  if (!wsq && (arguments.Has("--bitrate") || arguments.Has("--dpi"))) {
    throw UsageError{"--bitrate and --dpi are for a .wsq output"};
  }
  WsqOptions(arguments, 0);  // refuses a bad option before the input is read
  CGrayImage image;
  std::string why;
  int32_t stated_resolution = 0;
  if (LoadImageFile(image, input, ImageSizeLimit(), &why, &stated_resolution) == nullptr) {
    std::fprintf(stderr, "Can not load image from file \"%s\"\n%s\n",
                 EscapeControlCharacters(input).c_str(), why.c_str());
    return kExitFailure;
  }
  const bool saved =
      wsq ? SaveWsqFile(image, output, WsqOptions(arguments, stated_resolution), &why)
          : image.SaveToFile(output, -1);
  if (!saved) {
    std::fprintf(stderr, "Can not save image to file \"%s\"%s%s\n",
                 EscapeControlCharacters(output).c_str(), wsq ? "\n" : "", wsq ? why.c_str() : "");
    return kExitFailure;
  }
  return kExitSuccess;
}

const CommandRegistration kConvert{
    {{"convert"},
     "convert an image to an 8-bit gray BMP, PNG or WSQ file",
     "usage: dactyra convert IN OUT [--bitrate R] [--dpi N]\n\n"
     "Reads IN in any supported format (BMP, PNG, WSQ, TIFF, JPEG 2000, JPEG; the content\n"
     "decides, not the extension), turns it into 8-bit gray as the program does, and writes\n"
     "OUT as a BMP, PNG or WSQ file chosen by OUT's extension (.bmp, .png or .wsq). Images of\n"
     "up to 268435456 pixels (16384 x 16384) are read, larger than extraction takes; a failed\n"
     "write leaves no OUT.\n\n"
     "  --bitrate R  the WSQ rate in bits per pixel, 0.01..8 (default 0.75, about 15:1)\n"
     "  --dpi N      the resolution the WSQ file states, 50..5000 (default: the one IN\n"
     "               states, as a WSQ file does; else none is stated)\n",
     RunConvert}};

}  // namespace
}  // namespace dactyra::cli
