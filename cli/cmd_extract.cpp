// dactyra extract: runs feature extraction on one image as the engine does for the demo, and
// optionally writes the returned image, the features record and every intermediate stage.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/image_input.h"
#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"
#include "cli/print_picture_data.h"
#include "engine/accurate/accurate_profile.h"
#include "engine/api/global_context.h"
#include "engine/extract/extractor.h"
#include "pictures/roc_picture_file.h"

namespace dactyra::cli {
namespace {

// The formats an image can be written in, by the file name's extension.
constexpr const char* kWritableMasks = "*.bmp;*.png";

// Writes each observed stage as "<dir>/<stage>.png"; minutiae are drawn as gray squares on
// the last skeleton seen.
class StageWriter : public ExtractionObserver {
 public:
  explicit StageWriter(std::string directory) : directory_(std::move(directory)) {}

  void OnImage(const char* stage, const Image& image) override {
    const std::string name = stage;
    if (name == extraction_stage::kSkeleton || name == extraction_stage::kGapsJoined ||
        name == extraction_stage::kRepairedSkeleton) {
      skeleton_ = image;
    }
    Write(stage, image);
  }

  void OnMinutiae(const char* stage, const Minutia* minutiae, int count) override {
    if (skeleton_.empty()) return;
    Image drawing = skeleton_;
    for (int i = 0; i < count; ++i) {
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int x = minutiae[i].x + dx, y = minutiae[i].y + dy;
          if (drawing.Contains(x, y) && (dx == -2 || dx == 2 || dy == -2 || dy == 2)) {
            drawing.at(x, y) = minutiae[i].type == DACTYRA_MINUTIA_ENDING ? 96 : 160;
          }
        }
      }
    }
    Write(stage, drawing);
  }

  bool failed() const { return failed_; }

 private:
  void Write(const char* stage, const Image& image) {
    CGrayImage picture;
    picture.Assign(image.width(), image.height(), image.data());
    const std::string file = directory_ + "/" + stage + ".png";
    if (!picture.SaveToFile(file)) {
      std::fprintf(stderr, "Can not save image to file \"%s\"\n",
                   EscapeControlCharacters(file).c_str());
      failed_ = true;
    }
  }

  std::string directory_;
  Image skeleton_;
  bool failed_ = false;
};

// Extracts the image again with an observer of its own and draws it with its minutiae, the
// dropped ones coloured by cause; prints the count of each stage and cause.
bool WritePicture(const std::string& picture, const std::string& file, int32_t dpi) {
  LoadedPrint print;
  std::string message;
  if (!LoadPrint(file, dpi, print, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  for (const char* stage :
       {extraction_stage::kMinutiaeDetected, extraction_stage::kMinutiaeFiltered,
        extraction_stage::kMinutiaeRecorded}) {
    std::printf("Minutiae %s: %d\n", stage + std::strlen("minutiae-"), print.stage_counts[stage]);
  }
  for (MinutiaRemoval cause :
       {MinutiaRemoval::kNoDirection, MinutiaRemoval::kCrowded, MinutiaRemoval::kClosePair,
        MinutiaRemoval::kNearBackground, MinutiaRemoval::kOverCapacity}) {
    int count = 0;
    for (MinutiaRemoval c : print.causes) count += c == cause;
    std::printf("Dropped, %s: %d\n", RemovalText(cause), count);
  }
  try {
    OffscreenPainting painting;
    WritePrintPicture(picture, PanelOfPrint(print, GetFileName(file), true), PrintLegend(true));
  } catch (const CException& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
  return true;
}

int ReturnedImageOption(const Arguments& arguments) {
  const std::string value =
      arguments.Value("--returned", arguments.Has("--image") ? "binarized" : "none");
  if (value == "none") return 0;
  if (value == "binarized") return 1;
  if (value == "skeleton") return 2;
  throw UsageError{"--returned must be none, binarized or skeleton"};
}

struct ExtractRequest {
  std::string file;
  int32_t dpi = kDefaultDpi;
  // ExtractionParams::returned_image: 0 none, 1 binarized, 2 skeleton.
  int returned = 0;
  // Empty: not written.
  std::string image_file;
  std::string features_file;
  std::string stages_folder;
  std::string picture_file;
};

ExtractRequest ReadExtractRequest(const Arguments& arguments) {
  if (arguments.Positional().size() != 1) throw UsageError{"extract needs one image file"};
  ExtractRequest request;
  request.file = arguments.Positional()[0];
  request.dpi = ResolutionOption(arguments, kDefaultDpi);
  request.returned = ReturnedImageOption(arguments);
  if (request.returned == 0 && arguments.Has("--image")) {
    throw UsageError{"--image needs a returned image (binarized or skeleton)"};
  }
  // Refused before the work, not after it: the image is written in the format its name says.
  if (arguments.Has("--image") &&
      !MatchesMasks(kWritableMasks, GetFileName(arguments.Value("--image")))) {
    throw UsageError{"the --image file must end in .bmp or .png"};
  }
  CheckPictureOption(arguments);
  if (arguments.Has("--image")) request.image_file = arguments.Value("--image");
  if (arguments.Has("--features")) request.features_file = arguments.Value("--features");
  if (arguments.Has("--stages")) request.stages_folder = arguments.Value("--stages");
  if (arguments.Has("--picture")) request.picture_file = arguments.Value("--picture");
  return request;
}

// The writer of every intermediate stage into the folder, which is made first; null (after
// saying why) when it can not be.
std::unique_ptr<StageWriter> MakeStageWriter(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "Can not create folder \"%s\": %s\n",
                 EscapeControlCharacters(folder).c_str(),
                 error ? error.message().c_str() : "a file of that name is in the way");
    return nullptr;
  }
  return std::make_unique<StageWriter>(folder);
}

// One extraction: the engine's features, their record, the image's quality and the time.
struct Extraction {
  std::unique_ptr<FeaturesData> features = std::make_unique<FeaturesData>();
  std::vector<uint8_t> record;
  int32_t quality = 0;
  double milliseconds = 0;
};

// Extracts with the context's parameters, the quality always returned so that it can be
// shown. False (the error printed) when extraction or the record's encoding fails.
bool Extract(const ExtractRequest& request, CGrayImage& image, StageWriter* writer,
             Extraction& extraction) {
  ExtractionParams params = ProfileExtractionParams(*ResolveContext(nullptr));
  params.returned_image = request.returned;
  params.return_quality = 1;
  const auto start = std::chrono::steady_clock::now();
  extraction.quality = ExtractFeatures(params, image.Width(), image.Height(), image.Pixels(),
                                       request.dpi, extraction.features.get(), writer);
  extraction.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (extraction.quality < 0) {
    std::printf("Extraction error: %s\n", EngineErrorText(extraction.quality).c_str());
    return false;
  }
  extraction.record.resize(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size = EncodeFeatures(*extraction.features, extraction.record.data());
  if (size < 0) {
    std::printf("Extraction error: %s\n", EngineErrorText(size).c_str());
    return false;
  }
  extraction.record.resize(static_cast<size_t>(size));
  return true;
}

// The result is decided against the minimal quality, as the engine decides it.
void PrintExtraction(const Extraction& extraction) {
  const ExtractionParams& context_params = ResolveContext(nullptr)->extraction;
  const int32_t result =
      extraction.quality < context_params.minimal_quality ? DACTYRA_E_LOW_QUALITY : 0;
  const FeaturesData& data = *extraction.features;
  std::printf("Result: %s\n", EngineResultText(result).c_str());
  std::printf("Quality: %d\n", extraction.quality);
  std::printf("Minutiae: %d\n", data.minutia_count);
  std::printf("Singular points: %d\n", data.singular_point_count);
  std::printf("G: %d\n", data.g);
  std::printf("Record size: %d bytes\n", static_cast<int>(extraction.record.size()));
  std::printf("Extraction time: %.2f ms\n", extraction.milliseconds);
}

// The files asked for: the returned image, the record and the picture; false when one
// could not be written (each failure said).
bool WriteOutputs(const ExtractRequest& request, const CGrayImage& image,
                  const Extraction& extraction) {
  bool written = true;
  if (!request.image_file.empty() && !image.SaveToFile(request.image_file)) {
    std::fprintf(stderr, "Can not save image to file \"%s\"\n",
                 EscapeControlCharacters(request.image_file).c_str());
    written = false;
  }
  if (!request.features_file.empty() && !WriteFileBytes(request.features_file, extraction.record)) {
    std::fprintf(stderr, "Can not write file \"%s\"\n",
                 EscapeControlCharacters(request.features_file).c_str());
    written = false;
  }
  if (!request.picture_file.empty()) {
    written &= WritePicture(request.picture_file, request.file, request.dpi);
  }
  return written;
}

int RunExtract(const std::vector<std::string>& args) {
  Arguments arguments(args, {},
                      {"--dpi", "--mode", "--profile", "--returned", "--image", "--features",
                       "--stages", "--picture"});
  // The resolution may change to the image's own as it is loaded (LoadImageForExtraction).
  ExtractRequest request = ReadExtractRequest(arguments);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  ApplyMatchingOptions(arguments);

  CGrayImage image;
  std::string why;
  if (LoadImageForExtraction(request.file, request.dpi, image, why) == nullptr) {
    std::fprintf(stderr, "Can not load image from file \"%s\"\n%s\n",
                 EscapeControlCharacters(request.file).c_str(), why.c_str());
    return kExitFailure;
  }
  std::unique_ptr<StageWriter> writer;
  if (!request.stages_folder.empty()) {
    writer = MakeStageWriter(request.stages_folder);
    if (writer == nullptr) return kExitFailure;
  }
  Extraction extraction;
  if (!Extract(request, image, writer.get(), extraction)) return kExitFailure;
  PrintExtraction(extraction);
  const bool stages_written = writer == nullptr || !writer->failed();
  return WriteOutputs(request, image, extraction) && stages_written ? kExitSuccess : kExitFailure;
}

const CommandRegistration kExtract{
    {{"extract"},
     "extract the features of one fingerprint image",
     "usage: dactyra extract IMAGE [--dpi N] [--mode ID] [--returned none|binarized|skeleton]\n"
     "                       [--image OUT] [--features OUT] [--stages DIR] [--picture OUT.png]\n\n"
     "Extracts the features of IMAGE with the engine's parameters and prints the result, the\n"
     "image quality, the minutia and singular point counts, G, the record size and the\n"
     "extraction time.\n"
     "  --dpi N        resolution of the image, 50..5000 (default 500)\n"
     "  --mode ID      engine mode id (default 0, \"General\")\n"
     "  --profile P    standard or accurate (default standard); the accurate profile's\n"
     "                 records always carry the blocked orientations\n"
     "  --returned R   image handed back by the engine: none, binarized or skeleton (default\n"
     "                 none, or binarized with --image)\n"
     "  --image OUT    writes the returned image (format by extension: .bmp, .png)\n"
     "  --features OUT writes the features record\n"
     "  --stages DIR   writes every intermediate stage as DIR/<stage>.png (DIR is created)\n"
     "  --picture OUT  draws the print with its minutiae (type and direction), singular points\n"
     "                 and mask border, and the minutiae extraction dropped, coloured by cause;\n"
     "                 prints how many minutiae each stage kept and each cause dropped\n"
     "Exit code 0 for a record (also of a low quality image), 1 on errors.",
     RunExtract}};

}  // namespace
}  // namespace dactyra::cli
