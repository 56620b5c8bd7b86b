// Cropping to the print's bounding box, found from the darkness of columns and rows.
#include <vector>

#include "extract/crop.h"

namespace dactyra {

namespace {

// Start and length along one axis from its darkness profile (percent values).
void CropAxis(const std::vector<int>& profile, int threshold, int minimal, int* start,
              int* length) {
  const int size = static_cast<int>(profile.size());
  int first = 0;
  while (first < size && profile[first] < threshold) ++first;
  if (size - first < minimal) first = size - minimal;
  if (first < 0) first = 0;
  first -= first % 8;
  int last = size - 1;
  while (last >= first && profile[last] < threshold) --last;
  int extent = last - first + 1;
  if (extent < minimal) extent = minimal;
  extent = (extent + 7) / 8 * 8;
  if (extent > size - first) extent = size - first;
  *start = first;
  *length = extent;
}

}  // namespace

CropRect FindCropRect(const Image& image, int threshold, int minimal) {
  const int w = image.width();
  const int h = image.height();
  std::vector<int64_t> column_sums(w, 0);
  std::vector<int> columns(w), rows(h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = image.row(y);
    int64_t row_sum = 0;
    for (int x = 0; x < w; ++x) {
      const int dark = 255 - row[x];
      row_sum += dark;
      column_sums[x] += dark;
    }
    rows[y] = static_cast<int>(row_sum * 100 / w);
  }
  for (int x = 0; x < w; ++x) columns[x] = static_cast<int>(column_sums[x] * 100 / h);
  CropRect rect;
  CropAxis(columns, threshold, minimal, &rect.x0, &rect.width);
  CropAxis(rows, threshold, minimal, &rect.y0, &rect.height);
  return rect;
}

}  // namespace dactyra
