#include "cli/print_picture_data.h"

#include <algorithm>

#include "app/image_input.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"
#include "engine/accurate/accurate_profile.h"
#include "engine/api/global_context.h"
#include "pictures/roc_picture_file.h"

namespace dactyra::cli {
namespace {

constexpr int kWorkingDpi = 250;
constexpr int kFeatureDpi = 500;

// Keeps the mask, the working area and the minutia lists of one extraction.
class PrintObserver : public ExtractionObserver {
 public:
  void OnImage(const char* stage, const Image& image) override {
    if (std::string(stage) == extraction_stage::kForegroundMask) mask = image;
  }
  void OnMinutiae(const char* stage, const Minutia*, int count) override { counts[stage] = count; }
  void OnMinutiaRemovals(const Minutia* detected_minutiae, const MinutiaRemoval* removal_causes,
                         int count) override {
    detected.assign(detected_minutiae, detected_minutiae + count);
    causes.assign(removal_causes, removal_causes + count);
  }
  void OnWorkingArea(int left, int top, int, int) override {
    x0 = left;
    y0 = top;
  }

  Image mask;
  int x0 = 0, y0 = 0;
  std::map<std::string, int> counts;
  std::vector<Minutia> detected;
  std::vector<MinutiaRemoval> causes;
};

bool ExtractImage(const std::string& file, int32_t dpi, LoadedPrint& print, std::string& message) {
  CGrayImage image;
  std::string why;
  if (LoadImageForExtraction(file, dpi, image, why) == nullptr) {
    message = "Can not load image from file \"" + EscapeControlCharacters(file) + "\"\n" + why;
    return false;
  }
  print.dpi = dpi;  // the file's own resolution when it states one
  print.width = image.Width();
  print.height = image.Height();
  print.pixels.assign(image.Pixels(), image.Pixels() + image.Size());
  std::vector<uint8_t> work = print.pixels;  // the engine may return its image in place
  PrintObserver observer;
  const int32_t result =
      ExtractFeatures(ProfileExtractionParams(*ResolveContext(nullptr)), print.width, print.height,
                      work.data(), dpi, print.features.get(), &observer);
  if (result < 0 && result != DACTYRA_E_LOW_QUALITY) {
    message = "Can not extract features from \"" + EscapeControlCharacters(file) +
              "\": " + EngineErrorText(result);
    return false;
  }
  print.result = result < 0 ? result : 0;
  print.record.assign(DACTYRA_MAX_FEATURES_SIZE, 0);
  const int32_t size = EncodeFeatures(*print.features, print.record.data());
  if (size < 0) {
    message = "Can not encode the features of \"" + EscapeControlCharacters(file) + "\"";
    return false;
  }
  print.record.resize(static_cast<size_t>(size));
  print.stage_counts = observer.counts;
  print.causes = observer.causes;
  for (Minutia m : observer.detected) {
    m.x = (m.x + observer.x0) * dpi / kWorkingDpi;
    m.y = (m.y + observer.y0) * dpi / kWorkingDpi;
    print.detected.push_back(m);
  }
  print.background.assign(print.pixels.size(), 1);
  for (int y = 0; y < print.height; ++y) {
    for (int x = 0; x < print.width; ++x) {
      const int wx = static_cast<int>(static_cast<int64_t>(x) * kWorkingDpi / dpi) - observer.x0;
      const int wy = static_cast<int>(static_cast<int64_t>(y) * kWorkingDpi / dpi) - observer.y0;
      if (observer.mask.Contains(wx, wy) && (observer.mask.at(wx, wy) & 0x80) == 0) {
        print.background[static_cast<size_t>(y) * print.width + x] = 0;
      }
    }
  }
  return true;
}

}  // namespace

bool LoadPrint(const std::string& file, int32_t dpi, LoadedPrint& print, std::string& message) {
  print.file = file;
  print.dpi = dpi;
  print.features = std::make_unique<FeaturesData>();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, bytes, 64u << 20)) {
    const std::string why = RegularFileProblem(file);
    message = "Can not read file \"" + EscapeControlCharacters(file) + "\"\n" +
              (why.empty() ? std::string("it is larger than 64 MiB or can not be read") : why);
    return false;
  }
  if (FeaturesOfRecordBytes(file, bytes, print.record, message)) {
    return DecodeFeatures(print.record.data(), print.features.get(), print.record.size()) >= 0;
  }
  if (!message.empty()) return false;
  return ExtractImage(file, dpi, print, message);
}

void CheckPictureOption(const Arguments& arguments) {
  if (arguments.Has("--picture") &&
      PictureFormatFromName(arguments.Value("--picture")) != PictureFormat::kPng) {
    throw UsageError{"the --picture file must end in .png"};
  }
}

const char* RemovalText(MinutiaRemoval cause) {
  switch (cause) {
    case MinutiaRemoval::kKept:
      return "kept";
    case MinutiaRemoval::kNoDirection:
      return "no direction";
    case MinutiaRemoval::kCrowded:
      return "crowded (density)";
    case MinutiaRemoval::kClosePair:
      return "close pair";
    case MinutiaRemoval::kNearBackground:
      return "near the border or the mask";
    case MinutiaRemoval::kOverCapacity:
      return "beyond a record's capacity";
  }
  return "";
}

uint32_t RemovalColour(MinutiaRemoval cause) {
  switch (cause) {
    case MinutiaRemoval::kKept:
      return kEndingColour;
    case MinutiaRemoval::kNoDirection:
      return 0x7f7f7f;
    case MinutiaRemoval::kCrowded:
      return 0xd62728;
    case MinutiaRemoval::kClosePair:
      return 0x9467bd;
    case MinutiaRemoval::kNearBackground:
      return 0xbcbd22;
    case MinutiaRemoval::kOverCapacity:
      return 0x8c564b;
  }
  return 0;
}

PictureMark MarkOfMinutia(const Minutia& m, int32_t dpi, uint32_t rgb) {
  PictureMark mark;
  mark.x = m.x * dpi / kFeatureDpi;
  mark.y = m.y * dpi / kFeatureDpi;
  mark.direction = m.direction < 240 ? m.direction : -1;
  mark.shape = m.type == DACTYRA_MINUTIA_ENDING ? PictureMark::Shape::kEnding
                                                : PictureMark::Shape::kBifurcation;
  mark.rgb = rgb;
  return mark;
}

PrintPanel PanelOfPrint(const LoadedPrint& print, const std::string& title, bool removed) {
  PrintPanel panel;
  panel.title = title;
  const FeaturesData& data = *print.features;
  if (print.width > 0) {
    panel.width = print.width;
    panel.height = print.height;
    panel.pixels = print.pixels;
    panel.background = print.background;
  } else {
    // A record alone: a white field that holds every minutia.
    panel.width = panel.height = 64;
    for (int k = 0; k < data.minutia_count; ++k) {
      panel.width = std::max(panel.width, data.minutiae[k].x * print.dpi / kFeatureDpi + 16);
      panel.height = std::max(panel.height, data.minutiae[k].y * print.dpi / kFeatureDpi + 16);
    }
    panel.width = std::min(panel.width, 2000);
    panel.height = std::min(panel.height, 2000);
  }
  if (removed) {
    for (size_t k = 0; k < print.detected.size(); ++k) {
      if (print.causes[k] == MinutiaRemoval::kKept) continue;
      PictureMark mark =
          MarkOfMinutia(print.detected[k], kFeatureDpi, RemovalColour(print.causes[k]));
      panel.marks.push_back(mark);
    }
  }
  for (int k = 0; k < data.minutia_count; ++k) {
    const Minutia& m = data.minutiae[k];
    panel.marks.push_back(MarkOfMinutia(
        m, print.dpi, m.type == DACTYRA_MINUTIA_ENDING ? kEndingColour : kBifurcationColour));
  }
  for (int k = 0; k < data.singular_point_count; ++k) {
    const SingularPoint& p = data.singular_points[k];
    PictureMark mark;
    mark.x = p.x * print.dpi / kFeatureDpi;
    mark.y = p.y * print.dpi / kFeatureDpi;
    mark.direction = p.direction < 240 ? p.direction : -1;
    mark.shape = PictureMark::Shape::kSingularPoint;
    mark.rgb = kSingularColour;
    panel.marks.push_back(mark);
  }
  return panel;
}

std::vector<LegendEntry> PrintLegend(bool removed) {
  std::vector<LegendEntry> legend = {
      {kEndingColour, "ridge ending (circle), stroke along its direction"},
      {kBifurcationColour, "bifurcation (square)"},
      {kSingularColour, "singular point (triangle)"},
      {kMaskColour, "border of the foreground mask"}};
  if (removed) {
    for (MinutiaRemoval cause :
         {MinutiaRemoval::kNoDirection, MinutiaRemoval::kCrowded, MinutiaRemoval::kClosePair,
          MinutiaRemoval::kNearBackground, MinutiaRemoval::kOverCapacity}) {
      legend.push_back({RemovalColour(cause), std::string("dropped: ") + RemovalText(cause)});
    }
  }
  return legend;
}

}  // namespace dactyra::cli
