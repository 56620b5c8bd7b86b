#include "forms/roc_form.h"

#include <memory>

namespace dactyra {
namespace {

constexpr int32_t kClientWidth = 500;
constexpr int32_t kClientHeight = 400;
constexpr int32_t kStatusBarHeight = 22;
constexpr int32_t kStatusPartWidth = 100;
// The plot keeps its axes, their labels and a curve to click on; the status bar its parts.
constexpr int32_t kLeastClientWidth = 3 * kStatusPartWidth;
constexpr int32_t kLeastClientHeight = 240;

}  // namespace

CRocForm::CRocForm(const RocScores& scores) {
  SetText("ROC");
  SetPositionMode(FormPosition::kCenterParent);
  curve_ = BuildRocCurve(scores);
  view_ = new CRocView;
  AddControl(view_);
  view_->AddCurve(curve_, RocCurveColour());
  status_bar_ = new CStatusBar;
  AddControl(status_bar_);
  status_bar_->InsertPart(0, kStatusPartWidth, "");
  status_bar_->InsertPart(1, kStatusPartWidth, "");
  status_bar_->InsertPart(2, -1, "");
  SetClientSize(kClientWidth, kClientHeight);
  SetMinimumClientSize(kLeastClientWidth, kLeastClientHeight);
  Arrange(kClientWidth, kClientHeight);
  UpdateStatus();
}

void CRocForm::Arrange(int32_t width, int32_t height) {
  view_->SetBounds(0, 0, width, std::max(0, height - kStatusBarHeight));
  status_bar_->SetBounds(0, height - kStatusBarHeight, width, kStatusBarHeight);
}

void CRocForm::OnResize(int32_t width, int32_t height) {
  Arrange(width, height);
}

void CRocForm::OnFirstShow() {
  UpdateStatus();
}

void CRocForm::UpdateStatus() {
  if (view_->Selection().IsEmpty()) {
    status_bar_->SetSimpleText(kRocNoSelectionText);
    status_bar_->SetSimple(true);
    return;
  }
  const RocStatusTexts texts = RocPointStatus(view_->SelectedPoint());
  status_bar_->SetPartText(0, texts.far);
  status_bar_->SetPartText(1, texts.frr);
  status_bar_->SetPartText(2, texts.threshold);
  status_bar_->SetSimple(false);
}

void CRocForm::OnCommand(int32_t /*id*/, int32_t code, CControl* control) {
  if (control == view_ && code == kCommandSelectionChanged) UpdateStatus();
}

void ShowRocWindow(CForm* owner, const RocScores& scores) {
  auto form = std::make_unique<CRocForm>(scores);
  if (owner != nullptr) form->SetParent(owner);
  form->ShowModal();
}

}  // namespace dactyra
