#include "ui/radio_button.h"

#include <QRadioButton>

namespace dactyra {

CRadioButton::CRadioButton() {
  SetBounds(0, 0, 60, 16);
  SetTabStop(true);
}

void CRadioButton::SetChecked(bool checked) {
  checked_ = checked;
  if (checked && Parent() != nullptr) {
    for (CControl* sibling : Parent()->Children()) {
      auto* other = dynamic_cast<CRadioButton*>(sibling);
      if (other != nullptr && other != this) other->SetChecked(false);
    }
  }
  if (HasHandle()) static_cast<QRadioButton*>(Widget())->setChecked(checked);
}

QWidget* CRadioButton::CreateWidget(QWidget* parent) {
  auto* button = new QRadioButton(parent);
  // The group's rule is kept here, so that the stored state and the window agree.
  button->setAutoExclusive(false);
  QObject::connect(button, &QRadioButton::clicked, button, [this] {
    SetChecked(true);
    NotifyForm(kCommandClicked);
  });
  return button;
}

void CRadioButton::ApplyText() {
  static_cast<QRadioButton*>(Widget())->setText(QString::fromStdString(GetText()));
}

void CRadioButton::OnHandleCreated() {
  static_cast<QRadioButton*>(Widget())->setChecked(checked_);
}

}  // namespace dactyra
