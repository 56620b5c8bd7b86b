#include "ui/display_image.h"

#include <cstring>

#include "imaging/gray_image.h"

namespace dactyra {

namespace {

int RampChannel(int c0, int c255, int i) {
  return c0 + (i * (c255 - c0)) / 255;
}

}  // namespace

QImage CreateDisplayImage(const CGrayImage& image, QRgb color0, QRgb color255) {
  if (image.IsEmpty()) return QImage();
  QImage display(image.Width(), image.Height(), QImage::Format_Indexed8);
  if (display.isNull()) return QImage();
  QList<QRgb> table(256);
  for (int i = 0; i < 256; ++i) {
    table[i] = qRgb(RampChannel(qRed(color0), qRed(color255), i),
                    RampChannel(qGreen(color0), qGreen(color255), i),
                    RampChannel(qBlue(color0), qBlue(color255), i));
  }
  display.setColorTable(table);
  for (int32_t y = 0; y < image.Height(); ++y) {
    std::memcpy(display.scanLine(y), image.Row(y), static_cast<size_t>(image.Width()));
  }
  return display;
}

}  // namespace dactyra
