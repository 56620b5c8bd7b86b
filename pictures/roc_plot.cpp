#include "pictures/roc_plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/exception.h"
#include "base/text.h"

namespace dactyra {
namespace {

// Grid values, in percent, of the FAR lines and of the FRR decades.
constexpr double kFarGrid[] = {100, 10, 1, 0.1, 0.01, 0.001};
constexpr double kFrrDecadeValues[] = {100, 10, 1};

// Gaps between the plot, its labels and its titles, and the margin around them.
constexpr int kLabelGap = 4;
constexpr int kTitleGap = 8;
constexpr int kMargin = 16;

constexpr int kTitlePointSize = 10;

QString PercentLabel(double value) {
  return QString::fromStdString(FloatToText(value) + "%");
}

int Round(double value) {
  return static_cast<int>(std::lround(value));
}

QColor Inverse(const QColor& colour) {
  return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
}

// The FAR labels under the plot and the vertical grid lines they name.
void PaintFarGrid(QPainter& painter, const RocPlotLayout& layout) {
  const QFontMetrics metrics(painter.font());
  const int top = layout.FrrToY(100);
  for (const double far : kFarGrid) {
    const int x = layout.FarToX(far);
    painter.drawLine(x, layout.bottom, x, top);
    const QString label = PercentLabel(far);
    const int label_width = metrics.horizontalAdvance(label);
    painter.drawText(
        QRect(x - label_width / 2, layout.bottom + kLabelGap, label_width, layout.label_height),
        Qt::AlignCenter, label);
  }
  // The vertical axis: FAR below the range.
  painter.drawLine(layout.left, layout.bottom, layout.left, top);
}

void PaintFrrLabel(QPainter& painter, const RocPlotLayout& layout, int y, double value) {
  const QFontMetrics metrics(painter.font());
  const QString label = PercentLabel(value);
  const int label_width = metrics.horizontalAdvance(label);
  painter.drawText(QRect(layout.left - kLabelGap - label_width, y - layout.label_height / 2,
                         label_width, layout.label_height),
                   Qt::AlignRight | Qt::AlignVCenter, label);
}

// A labelled line at each FRR decade with nine unlabelled lines below it, then the axis.
void PaintFrrGrid(QPainter& painter, const RocPlotLayout& layout) {
  const int right = layout.left + layout.width;
  for (const double decade : kFrrDecadeValues) {
    const int y = layout.FrrToY(decade);
    painter.drawLine(layout.left, y, right, y);
    PaintFrrLabel(painter, layout, y, decade);
    for (int step = 1; step <= 9; ++step) {
      const int lower = layout.FrrToY(decade - step * decade / 10);
      painter.drawLine(layout.left, lower, right, lower);
    }
  }
  painter.drawLine(layout.left, layout.bottom, right, layout.bottom);
  PaintFrrLabel(painter, layout, layout.bottom, 0);
}

void PaintTitles(QPainter& painter, const RocPlotState& state, const RocPlotLayout& layout) {
  const QFont title_font = RocTitleFont(state.font);
  const QFontMetrics metrics(title_font);
  painter.setFont(title_font);
  const QString far_title = QStringLiteral("FAR");
  const int far_width = metrics.horizontalAdvance(far_title);
  const int far_top = layout.bottom + kLabelGap + layout.label_height + kTitleGap;
  painter.drawText(
      QRect(layout.left + layout.width / 2 - far_width / 2, far_top, far_width, metrics.height()),
      Qt::AlignCenter, far_title);

  // "FRR" reads upwards, its right edge a gap left of the widest FRR label.
  const QString frr_title = QStringLiteral("FRR");
  const int frr_width = metrics.horizontalAdvance(frr_title);
  const int centre_x =
      layout.left - kLabelGap - layout.label_width - kLabelGap - metrics.height() / 2;
  const int centre_y = layout.bottom - layout.height / 2;
  painter.save();
  painter.translate(centre_x, centre_y);
  painter.rotate(-90);
  painter.drawText(QRect(-frr_width / 2, -metrics.height() / 2, frr_width, metrics.height()),
                   Qt::AlignCenter, frr_title);
  painter.restore();
}

QPoint ScreenPoint(const RocPlotLayout& layout, const RocPoint& point) {
  return QPoint(layout.FarToX(point.far), layout.FrrToY(point.frr));
}

void PaintCurves(QPainter& painter, const RocPlotState& state, const RocPlotLayout& layout) {
  for (const RocCurve& curve : state.curves) {
    QPolygon line;
    line.reserve(static_cast<int>(curve.points.size()));
    for (const RocPoint& point : curve.points) line << ScreenPoint(layout, point);
    painter.setPen(QPen(curve.colour, 1));
    if (line.size() == 1) {
      painter.drawPoint(line.front());
    } else {
      painter.drawPolyline(line);
    }
  }
}

void PaintSelection(QPainter& painter, const RocPlotState& state, const RocPlotLayout& layout) {
  if (state.selection.IsEmpty()) return;
  const QPoint centre = ScreenPoint(layout, SelectedRocPoint(state));
  const QColor curve_colour = state.curves[static_cast<size_t>(state.selection.curve)].colour;
  painter.fillRect(QRect(centre.x() - 3, centre.y() - 3, 7, 7), state.selection_colour);
  painter.fillRect(QRect(centre.x() - 2, centre.y() - 2, 5, 5), Inverse(curve_colour));
}

}  // namespace

double RocAxisPosition(double percent, int decades) {
  if (percent == 0) return 0;
  const double exponent = std::clamp(std::log10(percent / 100), -double(decades), 0.0);
  return (exponent + decades) / decades;
}

int RocPlotLayout::FarToX(double far_percent) const {
  return left + Round(RocAxisPosition(far_percent, kFarDecades) * width);
}

int RocPlotLayout::FrrToY(double frr_percent) const {
  return bottom - Round(RocAxisPosition(frr_percent, kFrrDecades) * height);
}

QFont RocTitleFont(const QFont& font) {
  QFont title(font);
  title.setBold(true);
  title.setPointSize(kTitlePointSize);
  return title;
}

RocPlotLayout ComputeRocPlotLayout(const QFont& font, QSize view_size) {
  const QFontMetrics label_metrics(font);
  const QFontMetrics title_metrics(RocTitleFont(font));
  RocPlotLayout layout;
  layout.label_width = label_metrics.horizontalAdvance(QStringLiteral("100%"));
  layout.label_height = label_metrics.height();
  // The rotated title is as wide as its font is high.
  layout.left = layout.label_width + kLabelGap + title_metrics.height() + kLabelGap + kMargin;
  layout.bottom = view_size.height() -
                  (layout.label_height + kLabelGap + title_metrics.height() + kLabelGap + kMargin);
  layout.width = view_size.width() - layout.left - layout.label_width / 2 - kMargin;
  layout.height = layout.bottom - layout.label_height / 2 - kMargin;
  return layout;
}

void PaintRocPlot(QPainter& painter, const RocPlotState& state, const RocPlotLayout& layout) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(state.font);
  painter.setPen(QPen(state.grid_colour, 1));
  PaintFarGrid(painter, layout);
  PaintFrrGrid(painter, layout);
  PaintTitles(painter, state, layout);
  PaintCurves(painter, state, layout);
  PaintSelection(painter, state, layout);
  painter.restore();
}

RocSelection FindRocPoint(const RocPlotState& state, const RocPlotLayout& layout, QPoint p) {
  for (int32_t curve = static_cast<int32_t>(state.curves.size()) - 1; curve >= 0; --curve) {
    const std::vector<RocPoint>& points = state.curves[static_cast<size_t>(curve)].points;
    for (size_t index = 0; index < points.size(); ++index) {
      const QPoint screen = ScreenPoint(layout, points[index]);
      if (std::abs(screen.x() - p.x()) <= kRocPickDistance &&
          std::abs(screen.y() - p.y()) <= kRocPickDistance) {
        return RocSelection{curve, static_cast<int32_t>(index)};
      }
    }
  }
  return RocSelection{};
}

const RocPoint& SelectedRocPoint(const RocPlotState& state) {
  return RocPointAt(state.curves, state.selection);
}

const RocPoint& RocPointAt(const std::vector<RocCurve>& curves, const RocSelection& selection) {
  if (selection.curve < 0 || selection.curve >= static_cast<int32_t>(curves.size())) {
    throw CException("ROCView selection value index out of bounds");
  }
  const std::vector<RocPoint>& points = curves[static_cast<size_t>(selection.curve)].points;
  if (selection.point < 0 || selection.point >= static_cast<int32_t>(points.size())) {
    throw CException("ROCView selection index out of bounds");
  }
  return points[static_cast<size_t>(selection.point)];
}

RocStatusTexts RocPointStatus(const RocPoint& point) {
  return RocStatusTexts{"FAR: " + RoundToDigits(point.far, 3) + "%",
                        "FRR: " + RoundToDigits(point.frr, 3) + "%",
                        "Threshold: " + IntToText(point.threshold)};
}

}  // namespace dactyra
