// A form's focused control: recorded while the window is away, handed to the widget while it
// is there, and forgotten when the control goes, is hidden or is disabled.
#include <QWidget>

#include "base/exception.h"
#include "ui/form.h"

namespace dactyra {

void CForm::SetFocusedControl(CControl* control) {
  if (control == focused_ && (control == nullptr || !HasHandle() || control->HasFocus())) return;
  if (control != nullptr && (control == this || !Contains(control))) {
    throw CException("Form does not contain the control");
  }
  if (!HasHandle()) {
    focused_ = control;
    OnFocusChanged();
    return;
  }
  if (control == nullptr) {
    Widget()->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!control->CanFocus()) throw CException("Can not focus a control");
  control->Widget()->setFocus(Qt::OtherFocusReason);
  ControlFocused(control);
}

void CForm::ControlFocused(CControl* control) {
  if (control == nullptr) {
    // The form's own window got the focus: hand it on to the recorded control.
    if (focused_ != nullptr && focused_->CanFocus()) {
      focused_->Widget()->setFocus(Qt::OtherFocusReason);
    } else if (focused_ != nullptr) {
      focused_ = nullptr;
      OnFocusChanged();
    }
    return;
  }
  if (control == focused_) return;
  focused_ = control;
  OnFocusChanged();
}

void CForm::ForgetUnfocusable() {
  if (focused_ == nullptr) return;
  for (const CControl* c = focused_; c != nullptr && c != this; c = c->Parent()) {
    if (!c->IsVisible() || !c->IsEnabled()) {
      focused_ = nullptr;
      OnFocusChanged();
      return;
    }
  }
}

void CForm::OnControlStateChanged() {
  ForgetUnfocusable();
}

void CForm::OnControlFocusRequested(CControl* control) {
  SetFocusedControl(control);
}

void CForm::OnChildChanged(CControl* control) {
  if (focused_ != nullptr && !Contains(focused_)) {
    focused_ = nullptr;
    OnFocusChanged();
  }
  CControl::OnChildChanged(control);
}

}  // namespace dactyra
