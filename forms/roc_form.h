// The ROC window: the curve of a ROC calculation's pair scores in a curve view, and in the
// status bar the FAR, FRR and threshold of the point the operator picks.
#pragma once

#include <vector>

#include "forms/roc_view.h"
#include "roc/roc_curve.h"
#include "ui/bars.h"
#include "ui/form.h"

namespace dactyra {

class CRocForm : public CForm {
 public:
  explicit CRocForm(const RocScores& scores);

  CRocView& View() { return *view_; }
  CStatusBar& StatusBar() { return *status_bar_; }
  const std::vector<RocPoint>& Curve() const { return curve_; }

 protected:
  void OnCommand(int32_t id, int32_t code, CControl* control) override;
  void OnResize(int32_t width, int32_t height) override;
  void OnFirstShow() override;

 private:
  void UpdateStatus();
  void Arrange(int32_t width, int32_t height);

  std::vector<RocPoint> curve_;
  CRocView* view_ = nullptr;
  CStatusBar* status_bar_ = nullptr;
};

// Shows the window modally over owner for the pairs' scores.
void ShowRocWindow(CForm* owner, const RocScores& scores);

}  // namespace dactyra
