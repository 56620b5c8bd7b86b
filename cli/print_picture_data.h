// Prints as the explain and extract commands show them: the record, and for an image the
// pixels, the foreground mask and the minutiae extraction dropped with their causes; and the
// panels the pictures are drawn from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "engine/extract/extractor.h"
#include "pictures/print_picture.h"

namespace dactyra::cli {

struct LoadedPrint {
  std::string file;
  int32_t dpi = kDefaultDpi;
  int32_t result = 0;  // the extraction's result (0 or -103) for an image, else 0
  std::vector<uint8_t> record;
  std::unique_ptr<FeaturesData> features;  // the record decoded
  // From an image only:
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> background;  // per image pixel, non-zero outside the foreground
  std::vector<Minutia> detected;    // in image pixels
  std::vector<MinutiaRemoval> causes;
  std::map<std::string, int> stage_counts;  // minutiae kept by each stage
};

// Loads a features record, a standard minutiae record or an image (extracted at dpi with
// the global context's parameters, as the engine does); false with message on failure.
bool LoadPrint(const std::string& file, int32_t dpi, LoadedPrint& print, std::string& message);

// The cause of a removal in words, and its colour in the pictures.
// Raises the usage error "the --picture file must end in .png" for a --picture option naming
// anything else; nothing without the option.
void CheckPictureOption(const Arguments& arguments);

const char* RemovalText(MinutiaRemoval cause);
uint32_t RemovalColour(MinutiaRemoval cause);

// The colours of the pictures.
constexpr uint32_t kEndingColour = 0x1f77b4;
constexpr uint32_t kBifurcationColour = 0x2ca02c;
constexpr uint32_t kSingularColour = 0xe377c2;
constexpr uint32_t kCarriedColour = 0x000000;
constexpr uint32_t kMaskColour = 0xff8c00;

// A minutia of the record in image pixels (feature units at 500 dpi scaled to the print's).
PictureMark MarkOfMinutia(const Minutia& m, int32_t dpi, uint32_t rgb);

// The print with its recorded minutiae (coloured by type) and singular points; with
// removed, also the minutiae extraction dropped, coloured by cause.
PrintPanel PanelOfPrint(const LoadedPrint& print, const std::string& title, bool removed);

// The legend of PanelOfPrint's colours.
std::vector<LegendEntry> PrintLegend(bool removed);

}  // namespace dactyra::cli
