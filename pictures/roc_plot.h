// The ROC curve plot: false acceptance rate against false rejection rate on doubly
// logarithmic axes, with its grid, labels, curves and one selected point. Everything here is
// a function of the plot's state, so the ROC window, the command-line tool and the tests all
// draw, and pick points, the same way.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#include "roc/roc_curve.h"

class QPainter;

namespace dactyra {

// Decades each axis spans below 100 %: FAR down to 0.0001 %, FRR down to 0.1 %.
constexpr int kFarDecades = 6;
constexpr int kFrrDecades = 3;
// How far from a point, in pixels along each axis, a click still picks it.
constexpr int kRocPickDistance = 2;

struct RocCurve {
  std::vector<RocPoint> points;
  QColor colour;
};

// Curve and point index; -1, -1 when nothing is selected.
struct RocSelection {
  int32_t curve = -1;
  int32_t point = -1;
  bool IsEmpty() const { return curve < 0; }
  bool operator==(const RocSelection& other) const {
    return curve == other.curve && point == other.point;
  }
};

struct RocPlotState {
  std::vector<RocCurve> curves;
  RocSelection selection;
  QColor selection_colour = Qt::black;
  QColor grid_colour = Qt::black;
  // The labels' font; the axis titles use it in bold at 10 points.
  QFont font;
};

// Where the plot sits in the view; computed from the fonts and the view's size.
struct RocPlotLayout {
  int left = 0;
  int bottom = 0;
  int width = 0;
  int height = 0;
  int label_width = 0;
  int label_height = 0;

  int FarToX(double far_percent) const;
  int FrrToY(double frr_percent) const;
};

// 0 for 0 %, else (log10(v / 100) + decades) / decades with the logarithm clamped to
// -decades .. 0: values below the axis' range sit on the axis.
double RocAxisPosition(double percent, int decades);

// The bold title font made from the labels' font.
QFont RocTitleFont(const QFont& font);

RocPlotLayout ComputeRocPlotLayout(const QFont& font, QSize view_size);

// Paints on whatever background the painter's device has.
void PaintRocPlot(QPainter& painter, const RocPlotState& state, const RocPlotLayout& layout);

// The point a click at p picks: the curves from the last to the first, in each the first
// point within kRocPickDistance of p along both axes; empty when none is.
RocSelection FindRocPoint(const RocPlotState& state, const RocPlotLayout& layout, QPoint p);

// The point a selection names; raises "ROCView selection value index out of bounds" for a
// curve index and "ROCView selection index out of bounds" for a point index outside them.
const RocPoint& RocPointAt(const std::vector<RocCurve>& curves, const RocSelection& selection);

// The selected point; raises "ROCView selection value index out of bounds" for a curve
// index and "ROCView selection index out of bounds" for a point index outside the curves.
const RocPoint& SelectedRocPoint(const RocPlotState& state);

// The ROC window's status texts for a point: "FAR: 0.1%", "FRR: 2.5%", "Threshold: 48".
struct RocStatusTexts {
  std::string far;
  std::string frr;
  std::string threshold;
};
RocStatusTexts RocPointStatus(const RocPoint& point);
constexpr const char* kRocNoSelectionText = "Select a point on the curve";

// The curve's colour in the ROC window.
inline QColor RocCurveColour() {
  return QColor(0, 0, 255);
}

}  // namespace dactyra
