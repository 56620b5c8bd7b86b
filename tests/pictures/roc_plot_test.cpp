#include "pictures/roc_plot.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "base/exception.h"

namespace dactyra {
namespace {

constexpr QSize kViewSize(500, 380);

class RocPlotTest : public ::testing::Test {
 protected:
  RocPlotState StateWith(std::vector<RocPoint> points) {
    RocPlotState state;
    state.font = QGuiApplication::font();
    state.curves.push_back(RocCurve{std::move(points), RocCurveColour()});
    return state;
  }

  QImage Paint(const RocPlotState& state) {
    QImage image(kViewSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintRocPlot(painter, state, Layout(state));
    return image;
  }

  RocPlotLayout Layout(const RocPlotState& state) {
    return ComputeRocPlotLayout(state.font, kViewSize);
  }
};

TEST(RocAxisPosition, LogarithmicOverTheDecadesAndClampedOutsideThem) {
  struct Case {
    double percent;
    int decades;
    double position;
  } const cases[] = {
      {0, 6, 0},       {100, 6, 1},     {1000, 6, 1},     {0.0001, 6, 0},
      {0.00001, 6, 0}, {1, 6, 4.0 / 6}, {10, 3, 2.0 / 3}, {0.05, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(RocAxisPosition(c.percent, c.decades), c.position, 1e-12)
        << c.percent << "% over " << c.decades;
  }
}

TEST_F(RocPlotTest, LayoutLeavesHalfALabelAndTheMarginRightAndAbove) {
  const RocPlotState state = StateWith({});
  const RocPlotLayout layout = Layout(state);
  EXPECT_GT(layout.label_width, 0);
  EXPECT_EQ(layout.left + layout.width + layout.label_width / 2 + 16, kViewSize.width());
  EXPECT_EQ(layout.bottom - layout.height, layout.label_height / 2 + 16);
  EXPECT_EQ(layout.FarToX(100), layout.left + layout.width);
  EXPECT_EQ(layout.FrrToY(100), layout.bottom - layout.height);
  EXPECT_EQ(layout.FarToX(0), layout.left);
  EXPECT_EQ(layout.FrrToY(0), layout.bottom);
}

TEST_F(RocPlotTest, GridLinesAtTheDecades) {
  const RocPlotState state = StateWith({});
  const RocPlotLayout layout = Layout(state);
  const QImage image = Paint(state);
  const int middle_y = layout.bottom - layout.height / 3 - 1;
  for (double far : {100.0, 10.0, 1.0, 0.1, 0.01, 0.001}) {
    EXPECT_EQ(image.pixelColor(layout.FarToX(far), middle_y), QColor(Qt::black)) << far;
  }
  // Between two FAR lines, the plot stays empty.
  const int between_frr_lines = (layout.FrrToY(50) + layout.FrrToY(60)) / 2;
  EXPECT_EQ(image.pixelColor((layout.FarToX(1) + layout.FarToX(10)) / 2, between_frr_lines),
            QColor(Qt::white));
  for (double frr : {100.0, 50.0, 10.0, 2.0, 1.0, 0.2}) {
    EXPECT_EQ(image.pixelColor(layout.left + layout.width / 2 + 3, layout.FrrToY(frr)),
              QColor(Qt::black))
        << frr;
  }
}

TEST_F(RocPlotTest, RatesBelowTheAxesLieOnThem) {
  // All FAR values 0: along the left axis; FRR 0.05 %: on the bottom axis.
  const RocPlotState along_left = StateWith({{0, 0, 100}, {1, 0, 10}, {2, 0, 1}});
  const RocPlotLayout layout = Layout(along_left);
  const QImage left_image = Paint(along_left);
  for (double frr : {90.0, 30.0, 3.0}) {
    EXPECT_EQ(left_image.pixelColor(layout.left, layout.FrrToY(frr)), RocCurveColour()) << frr;
  }
  const RocPlotState along_bottom = StateWith({{0, 1, 0.05}, {1, 50, 0.05}});
  const QImage bottom_image = Paint(along_bottom);
  EXPECT_EQ(bottom_image.pixelColor(layout.FarToX(5), layout.bottom), RocCurveColour());
}

TEST_F(RocPlotTest, SelectedPointIsAnInverseSquareInABlackFrame) {
  RocPlotState state = StateWith({{10, 1, 10}, {20, 0.1, 20}});
  state.selection = RocSelection{0, 1};
  const RocPlotLayout layout = Layout(state);
  const QImage image = Paint(state);
  const QPoint centre(layout.FarToX(0.1), layout.FrrToY(20));
  const QColor inverse(255, 255, 0);
  EXPECT_EQ(image.pixelColor(centre), inverse);
  EXPECT_EQ(image.pixelColor(centre + QPoint(2, -2)), inverse);
  EXPECT_EQ(image.pixelColor(centre + QPoint(3, 3)), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(centre + QPoint(-3, 0)), QColor(Qt::black));
  EXPECT_NE(image.pixelColor(centre + QPoint(4, 4)), QColor(Qt::black));
}

TEST_F(RocPlotTest, ClickPicksAPointWithinTwoPixelsOnBothAxes) {
  RocPlotState state = StateWith({{1, 1, 10}, {2, 0.1, 20}});
  // A second curve through the first curve's first point: the later curve wins.
  state.curves.push_back(RocCurve{{{7, 0.01, 50}, {8, 1, 10}}, Qt::red});
  const RocPlotLayout layout = Layout(state);
  const QPoint shared(layout.FarToX(1), layout.FrrToY(10));
  const QPoint own(layout.FarToX(0.1), layout.FrrToY(20));
  struct Case {
    QPoint click;
    RocSelection picked;
  } const cases[] = {
      {own, {0, 1}},
      {own + QPoint(2, 2), {0, 1}},
      {own + QPoint(-2, -2), {0, 1}},
      {own + QPoint(3, 0), {}},
      {own + QPoint(0, -3), {}},
      {shared, {1, 1}},
      {(own + shared) / 2, {}},
  };
  for (const Case& c : cases) {
    const RocSelection picked = FindRocPoint(state, layout, c.click);
    EXPECT_EQ(picked.curve, c.picked.curve) << c.click.x() << "," << c.click.y();
    EXPECT_EQ(picked.point, c.picked.point) << c.click.x() << "," << c.click.y();
  }
}

TEST_F(RocPlotTest, SelectionOutsideTheCurvesIsRefused) {
  RocPlotState state = StateWith({{1, 1, 10}});
  state.selection = RocSelection{1, 0};
  EXPECT_THROW(
      {
        try {
          SelectedRocPoint(state);
        } catch (const CException& error) {
          EXPECT_EQ(error.Message(), "ROCView selection value index out of bounds");
          throw;
        }
      },
      CException);
  state.selection = RocSelection{0, 1};
  EXPECT_THROW(
      {
        try {
          SelectedRocPoint(state);
        } catch (const CException& error) {
          EXPECT_EQ(error.Message(), "ROCView selection index out of bounds");
          throw;
        }
      },
      CException);
}

TEST(RocPointStatus, ThreeSignificantDigitsAndTheThreshold) {
  const RocStatusTexts texts = RocPointStatus(RocPoint{48, 0.0123456, 12.3456});
  EXPECT_EQ(texts.far, "FAR: 0.0123%");
  EXPECT_EQ(texts.frr, "FRR: 12.3%");
  EXPECT_EQ(texts.threshold, "Threshold: 48");
}

}  // namespace
}  // namespace dactyra
