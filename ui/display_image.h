// The display picture of a grayscale image: an 8-bit indexed QImage whose colour table runs
// linearly from the colour of sample 0 to the colour of sample 255 (black to white for the
// current image, green to white for the processed one).
#pragma once

#include <QImage>
#include <QRgb>

namespace dactyra {

class CGrayImage;

// A null image for an empty one. Entry i of the table is c0 + i * (c255 - c0) / 255 for each
// of red, green and blue, the division truncating toward zero.
QImage CreateDisplayImage(const CGrayImage& image, QRgb color0, QRgb color255);

}  // namespace dactyra
