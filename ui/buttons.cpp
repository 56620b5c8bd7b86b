#include "ui/buttons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "ui/error_reporting.h"
#include "ui/form.h"

namespace dactyra {

CButton::CButton() {
  SetBounds(0, 0, 64, 24);
  SetTabStop(true);
}

QWidget* CButton::CreateWidget(QWidget* parent) {
  auto* button = new QPushButton(parent);
  // A focused button answers Enter itself.
  button->setAutoDefault(true);
  button->setDefault(default_);
  QObject::connect(button, &QPushButton::clicked, button,
                   [this] { GuardedCall([this] { Clicked(); }); });
  return button;
}

void CButton::ApplyText() {
  static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(GetText()));
}

void CButton::SetDefault(bool is_default) {
  default_ = is_default;
  if (HasHandle()) static_cast<QPushButton*>(Widget())->setDefault(is_default);
}

void CButton::Click() {
  if (HasHandle()) {
    static_cast<QPushButton*>(Widget())->click();
  } else {
    Clicked();
  }
}

void CButton::Clicked() {
  OnClick();
  NotifyForm(kCommandClicked);
}

void CButton::OnClick() {
  if (modal_result_ == 0) return;
  if (CForm* form = GetForm(); form != nullptr && form->IsModal()) form->EndModal(modal_result_);
}

bool CButton::OnDefaultKey() {
  if (!default_ || !CanFocus()) return false;
  Click();
  return true;
}

bool CButton::OnCancelKey() {
  if (!cancel_ || !CanFocus()) return false;
  Click();
  return true;
}

CCheckBox::CCheckBox() {
  SetBounds(0, 0, 60, 16);
  SetTabStop(true);
}

QWidget* CCheckBox::CreateWidget(QWidget* parent) {
  auto* box = new QCheckBox(parent);
  QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
    checked_ = checked;
    NotifyForm(kCommandClicked);
  });
  return box;
}

void CCheckBox::ApplyText() {
  static_cast<QCheckBox*>(Widget())->setText(QString::fromStdString(GetText()));
}

void CCheckBox::OnHandleCreated() {
  static_cast<QCheckBox*>(Widget())->setChecked(checked_);
}

void CCheckBox::OnHandleDestroying() {
  checked_ = static_cast<QCheckBox*>(Widget())->isChecked();
}

void CCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  if (HasHandle()) static_cast<QCheckBox*>(Widget())->setChecked(checked);
}

bool CCheckBox::IsChecked() const {
  return HasHandle() ? static_cast<QCheckBox*>(Widget())->isChecked() : checked_;
}

CGroupBox::CGroupBox() {
  SetBounds(0, 0, 200, 100);
}

QWidget* CGroupBox::CreateWidget(QWidget* parent) {
  auto* box = new QGroupBox(parent);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

void CGroupBox::ApplyText() {
  static_cast<QGroupBox*>(Widget())->setTitle(QString::fromStdString(GetText()));
}

}  // namespace dactyra
