// dactyra template export|import|show: standard finger minutiae records (ISO/IEC 19794-2:2005,
// ANSI/INCITS 378-2004) written from an image or a features record, read into a features
// record, and shown as text.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"
#include "templates/features_conversion.h"
#include "templates/standard_record.h"

namespace dactyra::cli {
namespace {

using templates::StandardFormat;
using templates::StandardRecord;
using templates::StandardRecordError;

// A line on stderr whose names come from outside: every control character escaped.
void PrintError(const std::string& text) {
  std::fprintf(stderr, "%s\n", EscapeControlCharacters(text, true).c_str());
}

StandardFormat FormatOption(const Arguments& arguments) {
  const std::string format = arguments.Value("--format");
  if (format == "iso") return StandardFormat::kIso;
  if (format == "ansi") return StandardFormat::kAnsi;
  throw UsageError{"--format must be iso or ansi"};
}

// Reads FILE as a standard record (format forced by --format, else detected).
StandardRecord ReadRecordFile(const std::string& file, const Arguments& arguments) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes, templates::kLargestStandardRecord)) {
    struct stat status;
    if (::stat(file.c_str(), &status) == 0 &&
        static_cast<uint64_t>(status.st_size) > templates::kLargestStandardRecord) {
      throw StandardRecordError("file", "\"" + file + "\" is larger than the " +
                                            std::to_string(templates::kLargestStandardRecord) +
                                            " bytes a minutiae record can have");
    }
    throw StandardRecordError("file", "can not read \"" + file + "\"");
  }
  if (arguments.Has("--format")) {
    return templates::ReadStandardRecord(bytes.data(), bytes.size(), FormatOption(arguments));
  }
  return templates::ReadStandardRecord(bytes.data(), bytes.size());
}

// --size WxH, both 1..65535; false when absent.
bool SizeOption(const Arguments& arguments, uint16_t& width, uint16_t& height) {
  if (!arguments.Has("--size")) return false;
  unsigned w = 0, h = 0;
  char end = 0;
  const std::string text = arguments.Value("--size");
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2 || w < 1 || h < 1 || w > 65535 ||
      h > 65535) {
    throw UsageError{"--size must be WIDTHxHEIGHT in pixels, each 1..65535"};
  }
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  return true;
}

// The features of the export's input with what is known of its image: a features record
// (size from --size or the minutiae), a standard record (its own size and resolution) or an
// image (extracted at --dpi).
int LoadExportInput(const std::string& file, templates::ExportSettings& settings,
                    std::vector<uint8_t>& features) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes, 64u << 20)) {
    std::fprintf(stderr, "Can not read file \"%s\"\n", EscapeControlCharacters(file).c_str());
    return kExitFailure;
  }
  if (templates::HasStandardMagic(bytes.data(), bytes.size())) {
    const StandardRecord source = templates::ReadStandardRecord(bytes.data(), bytes.size());
    features = templates::FeaturesFromStandard(source);
    settings.resolution = templates::DotsPerInch(source.x_resolution);
    settings.width = source.width;
    settings.height = source.height;
    settings.finger_position = source.views.front().finger_position;
    settings.impression_type = source.views.front().impression_type;
    return kExitSuccess;
  }
  std::string message;
  if (FeaturesOfRecordBytes(file, bytes, features, message)) return kExitSuccess;
  CGrayImage image;
  std::string why;
  if (LoadImageForExtraction(file, settings.resolution, image, why) == nullptr) {
    std::fprintf(stderr, "Can not load image from file \"%s\"\n%s\n",
                 EscapeControlCharacters(file).c_str(), why.c_str());
    return kExitFailure;
  }
  if (image.Width() > 65535 || image.Height() > 65535) {
    std::fprintf(stderr, "The image \"%s\" is too large for a minutiae record\n",
                 EscapeControlCharacters(file).c_str());
    return kExitFailure;
  }
  const int32_t result = LoadFeatures(file, settings.resolution, features, message);
  if (features.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kExitFailure;
  }
  if (result == DACTYRA_E_LOW_QUALITY) {
    std::fprintf(stderr, "warning: \"%s\": %s\n", EscapeControlCharacters(file).c_str(),
                 EngineErrorText(result).c_str());
  }
  settings.width = static_cast<uint16_t>(image.Width());
  settings.height = static_cast<uint16_t>(image.Height());
  return kExitSuccess;
}

int RunExport(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--format", "--out", "--dpi", "--size", "--finger", "--mode"});
  if (arguments.Positional().size() != 1) throw UsageError{"export needs one image or record"};
  if (!arguments.Has("--format") || !arguments.Has("--out")) {
    throw UsageError{"export needs --format and --out"};
  }
  templates::ExportSettings settings;
  settings.format = FormatOption(arguments);
  settings.resolution = ResolutionOption(arguments, kDefaultDpi);
  const int finger = arguments.IntValue("--finger", 0);
  if (finger < 0 || finger > 10) throw UsageError{"--finger must be 0..10"};
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyMatchingOptions(arguments);
  const std::string& input = arguments.Positional()[0];
  std::vector<uint8_t> features;
  try {
    if (LoadExportInput(input, settings, features) != kExitSuccess) return kExitFailure;
    SizeOption(arguments, settings.width, settings.height);
    if (arguments.Has("--finger")) settings.finger_position = static_cast<uint8_t>(finger);
    const StandardRecord record =
        templates::StandardFromFeatures(features.data(), features.size(), settings);
    const std::vector<uint8_t> bytes = templates::WriteStandardRecord(record);
    if (!WriteFileBytes(arguments.Value("--out"), bytes)) {
      std::fprintf(stderr, "Can not write file \"%s\"\n",
                   EscapeControlCharacters(arguments.Value("--out")).c_str());
      return kExitFailure;
    }
    std::printf("%s record: %zu minutiae, image %ux%u at %u pixels/cm, %zu bytes\n",
                templates::FormatName(record.format), record.views.front().minutiae.size(),
                record.width, record.height, record.x_resolution, bytes.size());
  } catch (const StandardRecordError& error) {
    PrintError("Can not export \"" + input + "\": " + error.what());
    return kExitFailure;
  }
  return kExitSuccess;
}

int RunImport(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--out", "--view", "--format"});
  if (arguments.Positional().size() != 1) throw UsageError{"import needs one record"};
  if (!arguments.Has("--out")) throw UsageError{"import needs --out"};
  const int view = arguments.IntValue("--view", 1);
  if (view < 1 || view > 255) throw UsageError{"--view must be 1..255"};
  const std::string& input = arguments.Positional()[0];
  try {
    const StandardRecord record = ReadRecordFile(input, arguments);
    const std::vector<uint8_t> features =
        templates::FeaturesFromStandard(record, static_cast<size_t>(view - 1));
    if (!WriteFileBytes(arguments.Value("--out"), features)) {
      std::fprintf(stderr, "Can not write file \"%s\"\n",
                   EscapeControlCharacters(arguments.Value("--out")).c_str());
      return kExitFailure;
    }
    std::printf("Features record: %zu minutiae from finger view %d of %zu, %zu bytes\n",
                record.views[static_cast<size_t>(view - 1)].minutiae.size(), view,
                record.views.size(), features.size());
  } catch (const StandardRecordError& error) {
    PrintError("Can not import \"" + input + "\": " + error.what());
    return kExitFailure;
  }
  return kExitSuccess;
}

const char* TypeName(uint8_t type) {
  if (type == templates::kTypeEnding) return "ending";
  if (type == templates::kTypeBifurcation) return "bifurcation";
  return "other";
}

void PrintRecord(const StandardRecord& record) {
  std::printf("Format: %s\n", templates::FormatName(record.format));
  if (record.format == StandardFormat::kAnsi) {
    std::printf("Product identifier: owner 0x%04x, type 0x%04x\n", record.product_id >> 16,
                record.product_id & 0xFFFF);
  }
  std::printf("Capture equipment: compliance %u, device %u\n", record.equipment_compliance,
              record.equipment_id);
  std::printf("Image: %u x %u pixels, %u x %u pixels/cm (%d x %d dpi)\n", record.width,
              record.height, record.x_resolution, record.y_resolution,
              templates::DotsPerInch(record.x_resolution),
              templates::DotsPerInch(record.y_resolution));
  std::printf("Finger views: %zu\n", record.views.size());
  const double unit = record.format == StandardFormat::kIso ? 360.0 / 256 : 2.0;
  for (size_t v = 0; v < record.views.size(); ++v) {
    const templates::FingerView& view = record.views[v];
    std::printf(
        "View %zu: finger position %u, view number %u, impression type %u, finger quality %u, "
        "%zu minutiae, extended data %u bytes\n",
        v + 1, view.finger_position, view.view_number, view.impression_type, view.finger_quality,
        view.minutiae.size(), view.extended_data_length);
    std::printf("  %4s %-12s %6s %6s %6s %8s %8s\n", "#", "type", "x", "y", "angle", "degrees",
                "quality");
    for (size_t k = 0; k < view.minutiae.size(); ++k) {
      const templates::StandardMinutia& m = view.minutiae[k];
      std::printf("  %4zu %-12s %6u %6u %6u %8s %8u\n", k + 1, TypeName(m.type), m.x, m.y, m.angle,
                  FormatText("%.1f", m.angle * unit).c_str(), m.quality);
    }
  }
}

int RunShow(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {"--format"});
  if (arguments.Positional().size() != 1) throw UsageError{"show needs one record"};
  const std::string& input = arguments.Positional()[0];
  try {
    PrintRecord(ReadRecordFile(input, arguments));
  } catch (const StandardRecordError& error) {
    PrintError("Can not read \"" + input + "\": " + error.what());
    return kExitFailure;
  }
  return kExitSuccess;
}

const char kConventions[] =
    "Positions are pixels at the resolution the record declares (pixels per centimetre);\n"
    "the engine's 500 dpi frame converts to them and back exactly at 197 pixels/cm and\n"
    "above. Angles convert from 1.5-degree units to 360/256 degrees (iso) or 2 degrees\n"
    "(ansi), rounded to the nearest unit. Curvature, singular points, blocked orientations\n"
    "and G are not part of these formats and are dropped.\n";

const CommandRegistration kExport{
    {{"template", "export"},
     "write a standard minutiae record (ISO/IEC 19794-2, ANSI/INCITS 378)",
     std::string(
         "usage: dactyra template export IMAGE|RECORD --format iso|ansi --out FILE\n"
         "                               [--dpi N] [--size WxH] [--finger N] [--mode ID]\n\n"
         "Writes the minutiae of an image (extracted at --dpi), a features record or a\n"
         "standard record as one finger view of an ISO/IEC 19794-2:2005 (iso) or\n"
         "ANSI/INCITS 378-2004 (ansi) record with no extended data.\n"
         "  --dpi N       resolution of the image, or of the image a features record came\n"
         "                from (default 500)\n"
         "  --size WxH    image size in pixels (default: the image's, a standard record's,\n"
         "                or one pixel past the farthest minutia of a features record)\n"
         "  --finger N    finger position 0..10 (default 0, unknown)\n"
         "  --mode ID     engine mode id for the extraction\n\n") +
         kConventions,
     RunExport}};

const CommandRegistration kImport{
    {{"template", "import"},
     "read a standard minutiae record into a features record",
     std::string(
         "usage: dactyra template import FILE --out RECORD [--view N] [--format iso|ansi]\n\n"
         "Writes the minutiae of one finger view of an ISO/IEC 19794-2:2005 or\n"
         "ANSI/INCITS 378-2004 record as a features record with no curvature, singular\n"
         "points, blocked orientations or G (G 255). Match such records on minutiae alone:\n"
         "matching input level 210 = 2 (curvature 29002 and orientations 29004 off) and\n"
         "G 29005 off, as verify and evaluate do for standard records.\n"
         "  --view N      the finger view, 1 for the first (default)\n"
         "  --format F    read as iso or ansi (default: told by the record length field)\n\n") +
         kConventions,
     RunImport}};

const CommandRegistration kShow{
    {{"template", "show"},
     "print a standard minutiae record as text",
     "usage: dactyra template show FILE [--format iso|ansi]\n\n"
     "Prints the header, every finger view and its minutiae (type, pixel position, angle in\n"
     "the format's units and in degrees counter-clockwise, quality 1..100 or 0 = none).",
     RunShow}};

}  // namespace
}  // namespace dactyra::cli
