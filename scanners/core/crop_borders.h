// Cuts the uniform margins off a captured image: sensors frame the print with rows and
// columns of one value that carry nothing for the extractor.
#pragma once

#include <cstdint>

namespace dactyra::scanners {

// Peels uniform outer lines (left column, right column, top row, bottom row, in that order,
// one each per pass) until a pass peels nothing, then packs the rest to the start of
// pixels and updates width and height. A line of one sample or none counts as uniform, so
// an image of one value shrinks to width or height 0.
void CropBorders(int32_t& width, int32_t& height, uint8_t* pixels);

}  // namespace dactyra::scanners
