#include "ui/fingerprint_view.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "facade/unpacked_features.h"
#include "ui/display_image.h"

namespace dactyra {

namespace {

// Direction and orientation bytes count 1.5-degree steps.
constexpr double kRadiansPerStep = M_PI / 120.0;
// Orientation cells: 127 has no single orientation (drawn as a star), 255 is background.
constexpr uint8_t kOrientationInvalid = 127;
constexpr uint8_t kOrientationBackground = 255;
// A singular point without direction; 127 is also left without a line.
constexpr uint8_t kNoDirection = 255;
constexpr uint8_t kNoDirectionAlso = 127;
// The orientation grid's cell in feature-frame pixels.
constexpr int32_t kOrientationCellTimes100 = 4000;

enum SingularType : int32_t { kCore = 1, kWhorl = 2, kDelta = 3 };

// Lengths scale with the zoom, rounded half away from zero.
int32_t Scaled(int32_t zoom, double factor) {
  return static_cast<int32_t>(std::lround(zoom * factor));
}

int32_t AtLeastOne(int32_t value) {
  return std::max(value, 1);
}

QPoint Offset(double length, uint8_t steps) {
  const double angle = steps * kRadiansPerStep;
  return QPoint(static_cast<int>(std::lround(length * std::cos(angle))),
                static_cast<int>(std::lround(length * std::sin(angle))));
}

// The outline square (or circle) around a point: from (x - r, y - r) to (x + r, y + r).
QRect Around(QPoint centre, int32_t r) {
  return QRect(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
}

}  // namespace

CArcView::CArcView() {
  SetBounds(0, 0, 300, 300);
  SetClientEdge(true);
}

void CArcView::SetImage(const CGrayImage* image, int32_t resolution) {
  image_ = image;
  resolution_ = std::max(resolution, 1);
}

void CArcView::UpdateImage() {
  display_ = image_ != nullptr ? CreateDisplayImage(*image_, color0_, color255_) : QImage();
  Repaint();
}

void CArcView::SetFeatures(const UnpackedFeatures* features) {
  features_ = features;
  Repaint();
}

void CArcView::SetColors(QRgb color0, QRgb color255) {
  color0_ = color0;
  color255_ = color255;
}

void CArcView::SetShowFeatures(bool on) {
  show_features_ = on;
  Repaint();
}

void CArcView::SetShowSingularPoints(bool on) {
  show_singular_points_ = on;
  Repaint();
}

void CArcView::SetShowOrientations(bool on) {
  show_orientations_ = on;
  Repaint();
}

void CArcView::SetZoom(int32_t percent) {
  const int32_t zoom = std::clamp(percent, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  Repaint();
}

void CArcView::Repaint() {
  if (HasHandle()) Widget()->update();
}

QRect CArcView::ImageRect(int32_t view_width, int32_t view_height) const {
  if (display_.isNull()) return QRect();
  const int64_t w = int64_t{display_.width()} * kScreenDpi / resolution_ * zoom_ / 100;
  const int64_t h = int64_t{display_.height()} * kScreenDpi / resolution_ * zoom_ / 100;
  const int64_t x0 = (view_width - w) / 2;
  const int64_t y0 = (view_height - h) / 2;
  return QRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w),
               static_cast<int>(h));
}

QPoint CArcView::ScreenPoint(QPoint corner, int32_t x, int32_t y) const {
  // x * Z * 250 / 50000: the feature frame is 500 dpi, the screen 250 dpi at zoom 100.
  constexpr int64_t kDivisor = int64_t{kFeatureDpi} * 100;
  return QPoint(corner.x() + static_cast<int>(int64_t{x} * zoom_ * kScreenDpi / kDivisor),
                corner.y() + static_cast<int>(int64_t{y} * zoom_ * kScreenDpi / kDivisor));
}

void CArcView::OnPaint(QPainter& painter) {
  PaintTo(painter, Width(), Height());
}

void CArcView::PaintTo(QPainter& painter, int32_t view_width, int32_t view_height) const {
  const QRect image_rect = ImageRect(view_width, view_height);
  painter.fillRect(QRect(0, 0, view_width, view_height), QColor(background_color_));
  if (display_.isNull()) {
    PaintEmptyText(painter, view_width, view_height);
    return;
  }
  painter.drawImage(image_rect, display_);
  if (!show_features_ || features_ == nullptr) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  const QPoint corner = image_rect.topLeft();
  if (show_orientations_) PaintOrientations(painter, corner);
  if (show_singular_points_) PaintSingularPoints(painter, corner);
  PaintMinutiae(painter, corner);
  painter.restore();
}

void CArcView::SetEmptyText(const std::string& text) {
  empty_text_ = text;
  if (display_.isNull()) Repaint();
}

void CArcView::PaintEmptyText(QPainter& painter, int32_t view_width, int32_t view_height) const {
  if (empty_text_.empty()) return;
  constexpr int32_t kMargin = 24;
  painter.save();
  painter.setPen(QColor(120, 120, 120));
  painter.drawText(QRect(kMargin, kMargin, view_width - 2 * kMargin, view_height - 2 * kMargin),
                   Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(empty_text_));
  painter.restore();
}

void CArcView::PaintOrientations(QPainter& painter, QPoint corner) const {
  painter.setPen(QPen(QColor(orientation_color_), AtLeastOne(Scaled(zoom_, 0.005))));
  const int32_t pitch = zoom_ * kOrientationCellTimes100 / (kFeatureDpi * 100);
  const int32_t first = zoom_ * kOrientationCellTimes100 / (kFeatureDpi * 200);
  const double half = zoom_ * 0.04;
  const auto line = [&](QPoint centre, uint8_t orientation) {
    const QPoint offset = Offset(half, orientation);
    painter.drawLine(centre - offset, centre + offset);
  };
  const int32_t width = features_->orientation_width;
  for (int32_t row = 0; row < features_->orientation_height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const uint8_t value = features_->orientations[static_cast<size_t>(row) * width + column];
      if (value == kOrientationBackground) continue;
      const QPoint centre(corner.x() + first + column * pitch, corner.y() + first + row * pitch);
      if (value == kOrientationInvalid) {
        for (uint8_t star : {0, 30, 60, 90}) line(centre, star);
      } else {
        line(centre, value);
      }
    }
  }
}

void CArcView::PaintSingularPoints(QPainter& painter, QPoint corner) const {
  painter.setPen(QPen(QColor(singular_point_color_), AtLeastOne(Scaled(zoom_, 0.005))));
  const int32_t s = AtLeastOne(Scaled(zoom_, 0.025));
  const double core_line = zoom_ * 20 * 0.005;
  for (const SingularPoint& point : features_->singular_points) {
    const QPoint p = ScreenPoint(corner, point.x, point.y);
    switch (point.type) {
      case kCore:
        painter.drawRect(Around(p, s));
        if (point.direction != kNoDirection && point.direction != kNoDirectionAlso) {
          painter.drawLine(p, p + Offset(core_line, point.direction));
        }
        break;
      case kWhorl:
        painter.drawEllipse(Around(p, s));
        break;
      case kDelta:
        painter.drawPolygon(QPolygon({QPoint(p.x() - s, p.y() + s), QPoint(p.x(), p.y() - s),
                                      QPoint(p.x() + s, p.y() + s)}));
        break;
      default:
        break;
    }
  }
}

void CArcView::PaintMinutiae(QPainter& painter, QPoint corner) const {
  painter.setPen(QPen(QColor(minutia_color_), AtLeastOne(Scaled(zoom_, 0.005))));
  const int32_t radius = AtLeastOne(Scaled(zoom_, 0.015));
  const double length = zoom_ * 10 * 0.005;
  for (const Minutia& minutia : features_->minutiae) {
    const QPoint p = ScreenPoint(corner, minutia.x, minutia.y);
    painter.drawEllipse(Around(p, radius));
    painter.drawLine(p, p + Offset(length, minutia.direction));
  }
}

}  // namespace dactyra
