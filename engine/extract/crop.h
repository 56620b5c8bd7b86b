// The optional crop of the working image to the print's bounding box.
#pragma once

#include <cstdint>

#include "extract/grid.h"

namespace dactyra {

struct CropRect {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};
// The print's bounding box, from the column and row darkness profiles of `image`, aligned to
// 8-pixel blocks. threshold: percent darkness a column or row must reach; minimal: id 10098.
CropRect FindCropRect(const Image& image, int threshold, int minimal);

}  // namespace dactyra
