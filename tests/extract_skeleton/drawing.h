// Small drawn skeletons and orientation fields for the skeleton-stage tests.
#pragma once

#include <string>
#include <vector>

#include "extract/grid.h"
#include "extract/skeleton_geometry.h"

namespace dactyra {
namespace testing_support {

// '#' is a ridge pixel (0), anything else white (255). All rows have the same length.
inline Image Draw(const std::vector<std::string>& rows) {
  Image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), kWhite);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (rows[y][x] == '#') image.at(x, y) = kRidge;
    }
  }
  return image;
}

inline void DrawLine(Image& image, PixelPoint a, PixelPoint b) {
  std::vector<PixelPoint> points;
  DigitalLine(a, b, points);
  for (const PixelPoint& p : points) image.at(p.x, p.y) = kRidge;
}

inline void DrawPixels(Image& image, const std::vector<PixelPoint>& points) {
  for (const PixelPoint& p : points) image.at(p.x, p.y) = kRidge;
}

// An orientation image of the given size: orientation 0 everywhere, all foreground.
inline Image Field(int width, int height, uint8_t orientation = 0) {
  return Image(width, height, orientation);
}

// Whether every black pixel of the skeleton is free of 2 x 2 black squares.
inline bool OnePixelWide(const Image& image) {
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      if (image.at(x, y) == kRidge && image.at(x + 1, y) == kRidge &&
          image.at(x, y + 1) == kRidge && image.at(x + 1, y + 1) == kRidge) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace testing_support
}  // namespace dactyra
