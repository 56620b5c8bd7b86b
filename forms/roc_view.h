// The ROC curve view: draws the plot of pictures/roc_plot.h and lets a click pick a point
// of a curve; a change of the picked point tells the form (kCommandSelectionChanged).
#pragma once

#include <vector>

#include "pictures/roc_plot.h"
#include "ui/control.h"

namespace dactyra {

class CRocView : public CControl {
 public:
  CRocView();

  // Returns the new curve's index.
  int32_t AddCurve(const std::vector<RocPoint>& points, const QColor& colour);
  void ClearCurves();
  const RocPlotState& State() const { return state_; }
  const RocPlotLayout& Layout() const { return layout_; }

  // Raises "ROCView selection value index out of bounds" or "ROCView selection index out of
  // bounds" for indexes outside the curves; (-1, -1) clears it.
  void SetSelection(const RocSelection& selection);
  const RocSelection& Selection() const { return state_.selection; }
  const RocPoint& SelectedPoint() const { return SelectedRocPoint(state_); }

  // What a press of the left button at (x, y) does.
  void PickAt(int32_t x, int32_t y);

 protected:
  void OnHandleCreated() override;
  void OnResize(int32_t width, int32_t height) override;
  void OnPaint(QPainter& painter) override;
  void OnMouseDown(int32_t button, int32_t x, int32_t y) override;

 private:
  void UpdateLayout();

  RocPlotState state_;
  RocPlotLayout layout_;
};

}  // namespace dactyra
