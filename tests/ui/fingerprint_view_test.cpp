// The fingerprint view painted into an offscreen image: where the picture lies at a zoom,
// the zoom's limits, and the marks of minutiae, singular points and orientations checked at
// pixel positions.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "facade/unpacked_features.h"
#include "imaging/gray_image.h"
#include "ui/display_image.h"
#include "ui/fingerprint_view.h"

namespace dactyra::test {
namespace {

constexpr QRgb kBackground = qRgb(10, 20, 30);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kMinutiaRed = qRgb(255, 0, 0);
constexpr QRgb kSingularOrange = qRgb(255, 127, 0);
constexpr QRgb kOrientationBlue = qRgb(0, 0, 255);

// A view of a uniform image, painted at a size.
struct Scene {
  CGrayImage image;
  UnpackedFeatures features;
  CArcView view;

  Scene(int32_t width, int32_t height, int32_t dpi, uint8_t gray = 255) {
    image.SetSize(width, height);
    std::fill(image.Pixels(), image.Pixels() + image.Size(), gray);
    view.SetImage(&image, dpi);
    view.UpdateImage();
    view.SetBackgroundColor(kBackground);
    view.SetFeatures(&features);
  }

  QImage Paint(int32_t width, int32_t height) const {
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter painter(&out);
    view.PaintTo(painter, width, height);
    return out;
  }
};

QRgb At(const QImage& image, int x, int y) {
  return (image.pixel(x, y) & 0xFFFFFFu) | 0xFF000000u;
}

TEST(FingerprintViewTest, ImageIsShownAtItsPhysicalSizeCentred) {
  Scene scene(400, 400, 500, 128);
  EXPECT_EQ(scene.view.ImageRect(300, 300), QRect(50, 50, 200, 200));
  const QImage out = scene.Paint(300, 300);
  EXPECT_EQ(At(out, 49, 150), kBackground);
  EXPECT_EQ(At(out, 50, 150), qRgb(128, 128, 128));
  EXPECT_EQ(At(out, 249, 249), qRgb(128, 128, 128));
  EXPECT_EQ(At(out, 250, 150), kBackground);
  EXPECT_EQ(At(out, 150, 250), kBackground);
}

TEST(FingerprintViewTest, WithoutImageTheWholeViewIsBackground) {
  CArcView view;
  view.SetBackgroundColor(kBackground);
  QImage out(50, 40, QImage::Format_RGB32);
  QPainter painter(&out);
  view.PaintTo(painter, 50, 40);
  painter.end();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 50; ++x) ASSERT_EQ(At(out, x, y), kBackground) << x << "," << y;
  }
}

TEST(FingerprintViewTest, ZoomStaysWithinItsLimits) {
  struct Case {
    int32_t start;
    int steps;  // > 0 zoom in, < 0 zoom out
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{400, 1, 800},
                                         {400, 2, 800},
                                         {25, -1, 25},
                                         {100, -1, 50},
                                         {100, 3, 800},
                                         {50, -2, 25}}) {
    CArcView view;
    view.SetZoom(c.start);
    for (int i = 0; i < std::abs(c.steps); ++i) c.steps > 0 ? view.ZoomIn() : view.ZoomOut();
    EXPECT_EQ(view.Zoom(), c.expected) << c.start << " " << c.steps;
  }
  CArcView view;
  view.SetZoom(5000);
  EXPECT_EQ(view.Zoom(), CArcView::kMaxZoom);
  view.SetZoom(0);
  EXPECT_EQ(view.Zoom(), CArcView::kMinZoom);
}

TEST(FingerprintViewTest, MinutiaIsACircleWithADirectionLine) {
  // At zoom 200 the minutia (1000, 500) lies 1000 and 500 pixels from the image's corner
  // (100, 100), with a circle of radius 3 and a line 10 pixels long.
  struct Case {
    uint8_t direction;
    QPoint end;
  };
  for (const Case& c : std::vector<Case>{
           {0, {1110, 600}}, {60, {1100, 610}}, {120, {1090, 600}}, {180, {1100, 590}}}) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    Scene scene(1200, 1000, 500);
    scene.view.SetZoom(200);
    scene.features.minutiae.push_back(Minutia{1000, 500, 1, c.direction, 255, 255});
    const QImage out = scene.Paint(1400, 1200);
    EXPECT_EQ(At(out, c.end.x(), c.end.y()), kMinutiaRed);
    // The circle: three pixels out on each side, nothing just inside it off the line.
    for (const QPoint& p :
         {QPoint(1103, 600), QPoint(1097, 600), QPoint(1100, 597), QPoint(1100, 603)}) {
      EXPECT_EQ(At(out, p.x(), p.y()), kMinutiaRed) << p.x() << "," << p.y();
    }
    EXPECT_EQ(At(out, 1105, 605), kWhite);
    EXPECT_EQ(At(out, 1111, 600), kWhite);
  }
}

TEST(FingerprintViewTest, FeaturesSwitchedOffLeaveOnlyTheImage) {
  Scene scene(400, 400, 500);
  scene.features.minutiae.push_back(Minutia{200, 200, 1, 0, 255, 255});
  scene.features.singular_points.push_back(SingularPoint{300, 300, 1, 0});
  scene.view.SetShowOrientations(true);
  scene.features.orientation_width = 1;
  scene.features.orientation_height = 1;
  scene.features.orientations = {127};
  scene.view.SetShowFeatures(false);
  const QImage out = scene.Paint(300, 300);
  for (int y = 50; y < 250; ++y) {
    for (int x = 50; x < 250; ++x) ASSERT_EQ(At(out, x, y), kWhite) << x << "," << y;
  }
}

TEST(FingerprintViewTest, CoreIsASquareWithALineOnlyWhenItHasADirection) {
  // Zoom 100: the core (200, 200) lies at (150, 150) in a 300 x 300 view of a 400 x 400,
  // 500 dpi image; the square's half size is 3 and the line 10 pixels long.
  struct Case {
    uint8_t direction;
    bool line;
  };
  for (const Case& c : std::vector<Case>{{0, true}, {127, false}, {255, false}}) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    Scene scene(400, 400, 500);
    scene.features.singular_points.push_back(SingularPoint{200, 200, 1, c.direction});
    const QImage out = scene.Paint(300, 300);
    for (const QPoint& p :
         {QPoint(147, 147), QPoint(153, 153), QPoint(147, 153), QPoint(150, 147)}) {
      EXPECT_EQ(At(out, p.x(), p.y()), kSingularOrange) << p.x() << "," << p.y();
    }
    EXPECT_EQ(At(out, 146, 150), kWhite);
    EXPECT_EQ(At(out, 160, 150) == kSingularOrange, c.line);
  }
}

TEST(FingerprintViewTest, OrientationCellsDrawAStarALineOrNothing) {
  // Zoom 100: cells 8 pixels apart, the first centre 4 pixels into the image at (50, 50),
  // lines 4 pixels either side of the centre.
  Scene scene(400, 400, 500);
  scene.view.SetShowOrientations(true);
  scene.features.orientation_width = 3;
  scene.features.orientation_height = 1;
  scene.features.orientations = {127, 255, 40};
  const QImage out = scene.Paint(300, 300);
  const QPoint star(54, 54);
  for (const QPoint& d : {QPoint(4, 0), QPoint(-4, 0), QPoint(0, 4), QPoint(0, -4), QPoint(3, 3),
                          QPoint(-3, -3), QPoint(-3, 3), QPoint(3, -3)}) {
    const QPoint p = star + d;
    EXPECT_EQ(At(out, p.x(), p.y()), kOrientationBlue) << p.x() << "," << p.y();
  }
  for (int x = 59; x < 67; ++x) {
    for (int y = 50; y < 59; ++y) EXPECT_EQ(At(out, x, y), kWhite) << x << "," << y;
  }
  // 40 steps of 1.5 degrees: 60 degrees, ends 2 across and 3 down from the centre (70, 54).
  EXPECT_EQ(At(out, 72, 57), kOrientationBlue);
  EXPECT_EQ(At(out, 68, 51), kOrientationBlue);
  EXPECT_EQ(At(out, 74, 54), kWhite);
}

TEST(FingerprintViewTest, DisplayImageRampsBetweenTheTwoColours) {
  CGrayImage image;
  const uint8_t pixels[] = {0, 128, 255, 1, 2, 3};
  image.Assign(3, 2, pixels);
  const QImage gray = CreateDisplayImage(image, qRgb(0, 0, 0), kWhite);
  ASSERT_EQ(gray.format(), QImage::Format_Indexed8);
  EXPECT_EQ(gray.color(128), qRgb(128, 128, 128));
  EXPECT_EQ(gray.pixelIndex(1, 0), 128);
  EXPECT_EQ(gray.pixelIndex(2, 1), 3);
  const QImage green = CreateDisplayImage(image, qRgb(0, 255, 0), kWhite);
  EXPECT_EQ(green.color(0), qRgb(0, 255, 0));
  EXPECT_EQ(green.color(128), qRgb(128, 255, 128));
  EXPECT_EQ(green.color(255), kWhite);
  EXPECT_TRUE(CreateDisplayImage(CGrayImage(), 0, 0).isNull());
}

}  // namespace
}  // namespace dactyra::test
