#include "scanners/core/crop_borders.h"

#include <cstring>

namespace dactyra::scanners {
namespace {

struct Rectangle {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

bool UniformColumn(const uint8_t* pixels, int32_t stride, int32_t x, int32_t top, int32_t bottom) {
  if (top >= bottom) return true;
  for (int32_t y = top + 1; y < bottom; ++y) {
    if (pixels[y * stride + x] != pixels[top * stride + x]) return false;
  }
  return true;
}

bool UniformRow(const uint8_t* pixels, int32_t stride, int32_t y, int32_t left, int32_t right) {
  if (left >= right) return true;
  const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
  for (int32_t x = left + 1; x < right; ++x) {
    if (row[x] != row[left]) return false;
  }
  return true;
}

// One pass; true when it peeled a line.
bool PeelPass(const uint8_t* pixels, int32_t stride, Rectangle& r) {
  bool changed = false;
  if (r.left < r.right && UniformColumn(pixels, stride, r.left, r.top, r.bottom)) {
    ++r.left;
    changed = true;
  }
  if (r.left < r.right && UniformColumn(pixels, stride, r.right - 1, r.top, r.bottom)) {
    --r.right;
    changed = true;
  }
  if (r.top < r.bottom && UniformRow(pixels, stride, r.top, r.left, r.right)) {
    ++r.top;
    changed = true;
  }
  if (r.top < r.bottom && UniformRow(pixels, stride, r.bottom - 1, r.left, r.right)) {
    --r.bottom;
    changed = true;
  }
  return changed;
}

}  // namespace

void CropBorders(int32_t& width, int32_t& height, uint8_t* pixels) {
  if (width <= 0 || height <= 0) return;
  const int32_t stride = width;
  Rectangle r{0, 0, width, height};
  while (PeelPass(pixels, stride, r)) {
  }
  const int32_t new_width = r.right - r.left;
  const int32_t new_height = r.bottom - r.top;
  for (int32_t y = 0; y < new_height; ++y) {
    std::memmove(pixels + static_cast<size_t>(y) * new_width,
                 pixels + static_cast<size_t>(r.top + y) * stride + r.left,
                 static_cast<size_t>(new_width));
  }
  width = new_width;
  height = new_height;
}

}  // namespace dactyra::scanners
