#include "ui/input_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <memory>

namespace dactyra {

namespace {

constexpr int32_t kGap = 8;
constexpr int32_t kEditWidth = 300;

}  // namespace

CInputForm::CInputForm()
    : label_(new CLabel), edit_(new CEdit), ok_(new CButton), cancel_(new CButton) {
  AddControl(label_);
  AddControl(edit_);
  AddControl(ok_);
  AddControl(cancel_);
  ok_->SetText("OK");
  ok_->SetDefault(true);
  ok_->SetModalResult(kModalResultOk);
  cancel_->SetText("Cancel");
  cancel_->SetCancel(true);
  cancel_->SetModalResult(kModalResultCancel);
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  SetFocusedControl(edit_);
  Layout();
}

void CInputForm::SetPrompt(const std::string& prompt) {
  label_->SetText(prompt);
  Layout();
}

void CInputForm::Layout() {
  const QFontMetrics metrics(QApplication::font());
  const int32_t label_width =
      metrics.horizontalAdvance(QString::fromStdString(label_->GetText())) + 2;
  const int32_t label_height = metrics.height();
  const int32_t edit_height = 24;
  const int32_t edit_width = std::max(kEditWidth, label_width);
  label_->SetBounds(kGap, kGap, label_width, label_height);
  const int32_t edit_top = kGap + label_height + kGap;
  edit_->SetBounds(kGap, edit_top, edit_width, edit_height);
  const int32_t buttons_top = edit_top + edit_height + kGap;
  const int32_t right = kGap + edit_width;
  cancel_->SetBounds(right - cancel_->Width(), buttons_top, cancel_->Width(), cancel_->Height());
  ok_->SetBounds(cancel_->X() - kGap - ok_->Width(), buttons_top, ok_->Width(), ok_->Height());
  SetClientSize(right + kGap, buttons_top + cancel_->Height() + kGap);
}

bool InputText(CForm* owner, const std::string& caption, const std::string& prompt,
               std::string& value) {
  auto form = std::make_unique<CInputForm>();
  form->SetText(caption);
  form->SetPrompt(prompt);
  form->Edit().SetText(value);
  if (owner != nullptr) form->SetParent(owner);
  const int32_t result = form->ShowModal();
  if (result != kModalResultOk) return false;
  value = form->Edit().GetText();
  return true;
}

}  // namespace dactyra
