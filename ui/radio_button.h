// A radio button: one choice of a group. Buttons with the same parent control form a group;
// checking one unchecks the others.
#pragma once

#include "ui/buttons.h"

namespace dactyra {

// 60 x 16, a tab stop. A click tells the form (kCommandClicked).
class CRadioButton : public CButtonControl {
 public:
  CRadioButton();
  // Unchecks the other buttons of the group when checked.
  void SetChecked(bool checked);
  bool IsChecked() const { return checked_; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
  void OnHandleCreated() override;

 private:
  bool checked_ = false;
};

}  // namespace dactyra
