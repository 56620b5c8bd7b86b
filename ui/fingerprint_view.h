// CArcView: the control that shows a fingerprint image and, over it, the features extracted
// from it: minutiae, singular points and the blocked orientation field. The image is shown
// at a fixed physical scale (at zoom 100 an image of R dpi takes 250 / R screen pixels per
// pixel), centred in the view. The view points to an image and features it does not own.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <cstdint>
#include <string>

#include "ui/control.h"

namespace dactyra {

class CGrayImage;
struct UnpackedFeatures;

class CArcView : public CControl {
 public:
  static constexpr int32_t kMinZoom = 25;
  static constexpr int32_t kMaxZoom = 800;
  // The feature frame's resolution and the view's reference resolution.
  static constexpr int32_t kFeatureDpi = 500;
  static constexpr int32_t kScreenDpi = 250;

  // 300 x 300, sunken.
  CArcView();

  // The image (null: none) and its resolution in dpi (at least 1); call UpdateImage after.
  void SetImage(const CGrayImage* image, int32_t resolution);
  // Rebuilds the display picture after the image changed and repaints.
  void UpdateImage();
  // The features of the image; null hides them.
  void SetFeatures(const UnpackedFeatures* features);
  void SetColors(QRgb color0, QRgb color255);

  void SetShowFeatures(bool on);
  bool ShowFeatures() const { return show_features_; }
  void SetShowSingularPoints(bool on);
  bool ShowSingularPoints() const { return show_singular_points_; }
  void SetShowOrientations(bool on);
  bool ShowOrientations() const { return show_orientations_; }
  void SetMinutiaColor(QRgb color) { minutia_color_ = color; }
  void SetSingularPointColor(QRgb color) { singular_point_color_ = color; }
  void SetOrientationColor(QRgb color) { orientation_color_ = color; }
  void SetBackgroundColor(QRgb color) { background_color_ = color; }
  // What the view says while it has no image: what it is for and how to fill it.
  void SetEmptyText(const std::string& text);

  // Doubling and halving within kMinZoom ... kMaxZoom; 1:1 is 100.
  void ZoomIn() { SetZoom(zoom_ * 2); }
  void ZoomOut() { SetZoom(zoom_ / 2); }
  void SetZoom(int32_t percent);
  int32_t Zoom() const { return zoom_; }

  // Where the image lies in a view of that size (empty without a picture).
  QRect ImageRect(int32_t view_width, int32_t view_height) const;
  // Paints the whole view of that size: background, image, features. Reads, never changes.
  void PaintTo(QPainter& painter, int32_t view_width, int32_t view_height) const;

 protected:
  void OnPaint(QPainter& painter) override;

 private:
  void Repaint();
  void PaintEmptyText(QPainter& painter, int32_t view_width, int32_t view_height) const;
  void PaintOrientations(QPainter& painter, QPoint corner) const;
  void PaintSingularPoints(QPainter& painter, QPoint corner) const;
  void PaintMinutiae(QPainter& painter, QPoint corner) const;
  // A feature-frame point on the screen.
  QPoint ScreenPoint(QPoint corner, int32_t x, int32_t y) const;

  const CGrayImage* image_ = nullptr;
  const UnpackedFeatures* features_ = nullptr;
  int32_t resolution_ = kScreenDpi;
  QRgb color0_ = qRgb(0, 0, 0);
  QRgb color255_ = qRgb(255, 255, 255);
  bool show_features_ = true;
  QRgb minutia_color_ = qRgb(255, 0, 0);
  bool show_singular_points_ = true;
  QRgb singular_point_color_ = qRgb(255, 127, 0);
  bool show_orientations_ = false;
  QRgb orientation_color_ = qRgb(0, 0, 255);
  QRgb background_color_ = qRgb(240, 240, 240);
  std::string empty_text_;
  int32_t zoom_ = 100;
  QImage display_;
};

}  // namespace dactyra
