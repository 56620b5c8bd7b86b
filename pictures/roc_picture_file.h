// The ROC plot written to a PNG or SVG file, drawn offscreen as the ROC window draws it.
#pragma once

#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "roc/roc_curve.h"

class QGuiApplication;

namespace dactyra {

enum class PictureFormat { kUnknown, kPng, kSvg };

// From the name's extension, in any case: ".png", ".svg".
PictureFormat PictureFormatFromName(const std::string& file_name);

// Painting text needs Qt's font database, and so an application object: this makes one on
// the offscreen platform, which needs no display, unless the process already has one.
class OffscreenPainting {
 public:
  OffscreenPainting();
  ~OffscreenPainting();
  OffscreenPainting(const OffscreenPainting&) = delete;
  OffscreenPainting& operator=(const OffscreenPainting&) = delete;

 private:
  std::unique_ptr<QGuiApplication> application_;
};

// The default picture size: the ROC window's view.
constexpr int kRocPictureWidth = 500;
constexpr int kRocPictureHeight = 400;

// "640x480": width and height from 16 to 10000 pixels; raises "Picture size must be WIDTHxHEIGHT
// with each from 16 to 10000 pixels" otherwise.
QSize PictureSizeFromText(const std::string& text);

// Draws the curve in the ROC window's colours on white. Raises "Can not write file \"%s\""
// when the file cannot be written and "Unknown picture format of \"%s\"" for an extension
// other than .png or .svg. Needs an application object (OffscreenPainting).
void WriteRocPicture(const std::string& file_name, const std::vector<RocPoint>& curve, QSize size);

}  // namespace dactyra
