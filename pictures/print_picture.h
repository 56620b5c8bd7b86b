// Pictures of prints with their minutiae, drawn offscreen with Qt's painter: one print with
// its features and the minutiae that extraction dropped, or two prints side by side with the
// minutiae a match paired. Coordinates are the image's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

// A point drawn on a print: a minutia (circle for an ending, square for a bifurcation or an
// unknown type, with a stroke along its direction) or a singular point (triangle).
struct PictureMark {
  enum class Shape { kEnding, kBifurcation, kSingularPoint };
  int x = 0, y = 0;
  int direction = -1;  // 0..239 in 1.5-degree units counter-clockwise from the x axis; -1 none
  Shape shape = Shape::kEnding;
  uint32_t rgb = 0;  // 0xRRGGBB
};

// One print: its grey image (white when there is none), the background of its foreground
// mask (non-zero = background, outlined in the picture; empty for none) and its marks.
struct PrintPanel {
  std::string title;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;      // width x height grey values, or empty
  std::vector<uint8_t> background;  // width x height, or empty
  std::vector<PictureMark> marks;
};

// A line of the legend under a picture.
struct LegendEntry {
  uint32_t rgb;
  std::string text;
};

// A minutia of the probe and one of the candidate that a match paired.
struct PairedMarks {
  int probe_x, probe_y, candidate_x, candidate_y;
};

// Writes one print as a PNG, drawn twice as large as its pixels. Raises "Can not write file
// \"%s\"" when the file cannot be written. Needs an application object (OffscreenPainting).
void WritePrintPicture(const std::string& file_name, const PrintPanel& print,
                       const std::vector<LegendEntry>& legend);

// Writes two prints side by side with the paired minutiae joined by lines, each pair in a
// colour of its own, and carried marks (the candidate's minutiae in the probe's frame) drawn
// on the probe. Same errors as WritePrintPicture.
void WriteMatchPicture(const std::string& file_name, const PrintPanel& probe,
                       const PrintPanel& candidate, const std::vector<PairedMarks>& pairs,
                       const std::vector<PictureMark>& carried,
                       const std::vector<LegendEntry>& legend);

}  // namespace dactyra
