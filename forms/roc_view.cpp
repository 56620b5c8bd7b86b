#include "forms/roc_view.h"

#include <QApplication>
#include <QWidget>

namespace dactyra {

CRocView::CRocView() {
  SetBounds(0, 0, 200, 100);
  state_.font = QApplication::font();
  UpdateLayout();
}

int32_t CRocView::AddCurve(const std::vector<RocPoint>& points, const QColor& colour) {
  state_.curves.push_back(RocCurve{points, colour});
  if (HasHandle()) Invalidate();
  return static_cast<int32_t>(state_.curves.size()) - 1;
}

void CRocView::ClearCurves() {
  state_.curves.clear();
  state_.selection = RocSelection{};
  if (HasHandle()) Invalidate();
}

void CRocView::SetSelection(const RocSelection& selection) {
  const bool clear = selection.curve == -1 && selection.point == -1;
  if (!clear) RocPointAt(state_.curves, selection);
  if (selection == state_.selection) return;
  state_.selection = selection;
  if (HasHandle()) Invalidate();
  NotifyForm(kCommandSelectionChanged);
}

void CRocView::PickAt(int32_t x, int32_t y) {
  SetSelection(FindRocPoint(state_, layout_, QPoint(x, y)));
}

void CRocView::OnHandleCreated() {
  state_.font = Widget()->font();
  UpdateLayout();
}

void CRocView::OnResize(int32_t /*width*/, int32_t /*height*/) {
  UpdateLayout();
}

void CRocView::UpdateLayout() {
  layout_ = ComputeRocPlotLayout(state_.font, QSize(Width(), Height()));
}

void CRocView::OnPaint(QPainter& painter) {
  PaintRocPlot(painter, state_, layout_);
}

void CRocView::OnMouseDown(int32_t button, int32_t x, int32_t y) {
  // The framework numbers the buttons left 0, middle 1, right 2.
  constexpr int32_t kLeftButton = 0;
  if (button == kLeftButton) PickAt(x, y);
}

}  // namespace dactyra
