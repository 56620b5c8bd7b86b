// Buttons: CButton (a push button that may end its form's modal loop and answer Enter or
// Escape), CCheckBox and CGroupBox (a titled frame around other controls).
#pragma once

#include <cstdint>

#include "ui/control.h"

namespace dactyra {

// The base of the button-like controls.
class CButtonControl : public CControl {};

// A push button; 64 x 24, a tab stop. A click calls OnClick, whose default ends the form's
// modal loop with the button's modal result when that is not 0; the form then hears of the
// click (kCommandClicked).
class CButton : public CButtonControl {
 public:
  CButton();
  // The default button answers Enter, the cancel button Escape, each only while it can be
  // focused.
  void SetDefault(bool is_default);
  bool IsDefault() const { return default_; }
  void SetCancel(bool is_cancel) { cancel_ = is_cancel; }
  bool IsCancel() const { return cancel_; }
  void SetModalResult(int32_t result) { modal_result_ = result; }
  int32_t ModalResult() const { return modal_result_; }
  // Clicks the button as the user would.
  void Click();

 protected:
  virtual void OnClick();
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
  bool OnDefaultKey() override;
  bool OnCancelKey() override;

 private:
  void Clicked();

  bool default_ = false;
  bool cancel_ = false;
  int32_t modal_result_ = 0;
};

// A check box; 60 x 16, a tab stop. A click tells the form (kCommandClicked).
class CCheckBox : public CButtonControl {
 public:
  CCheckBox();
  void SetChecked(bool checked);
  // With a window, the state the user left.
  bool IsChecked() const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
  void OnHandleCreated() override;
  void OnHandleDestroying() override;

 private:
  bool checked_ = false;
};

// A frame with a title around other controls (its children); 200 x 100.
class CGroupBox : public CButtonControl {
 public:
  CGroupBox();

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
};

}  // namespace dactyra
