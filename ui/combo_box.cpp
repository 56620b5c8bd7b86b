#include "ui/combo_box.h"

#include <QComboBox>
#include <QLineEdit>

#include "base/exception.h"

namespace dactyra {

namespace {

QComboBox* Box(QWidget* widget) {
  return static_cast<QComboBox*>(widget);
}

}  // namespace

CComboBox::CComboBox() {
  SetBounds(0, 0, 60, 24);
  SetTabStop(true);
}

void CComboBox::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index > limit) throw CException("Combo box item index out of bounds");
}

QWidget* CComboBox::CreateWidget(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(kind_ != Kind::kDropDownList);
  box->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(box, QOverload<int>::of(&QComboBox::activated), box,
                   [this](int) { NotifyForm(kCommandSelectionChanged); });
  if (QLineEdit* edit = box->lineEdit()) {
    QObject::connect(edit, &QLineEdit::textEdited, box,
                     [this] { NotifyForm(kCommandTextChanged); });
  }
  return box;
}

void CComboBox::OnHandleCreated() {
  QComboBox* box = Box(Widget());
  for (const std::string& item : items_) box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(selected_);
  ApplyText();
}

void CComboBox::OnHandleDestroying() {
  selected_ = Box(Widget())->currentIndex();
  StoreText(GetText());
}

void CComboBox::ApplyText() {
  QComboBox* box = Box(Widget());
  if (box->isEditable() && !CControl::GetText().empty()) {
    box->setEditText(QString::fromStdString(CControl::GetText()));
  }
}

void CComboBox::SetText(const std::string& text) {
  if (kind_ == Kind::kDropDownList) return;
  CControl::SetText(text);
}

std::string CComboBox::GetText() const {
  if (HasHandle()) return Box(Widget())->currentText().toStdString();
  if (kind_ == Kind::kDropDownList) return selected_ >= 0 ? items_[selected_] : "";
  return CControl::GetText();
}

void CComboBox::AddItem(const std::string& text) {
  InsertItem(ItemCount(), text);
}

void CComboBox::InsertItem(int32_t index, const std::string& text) {
  CheckIndex(index, ItemCount());
  items_.insert(items_.begin() + index, text);
  if (selected_ >= index) ++selected_;
  if (HasHandle()) Box(Widget())->insertItem(index, QString::fromStdString(text));
}

void CComboBox::RemoveItem(int32_t index) {
  CheckIndex(index, ItemCount() - 1);
  items_.erase(items_.begin() + index);
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
  if (HasHandle()) Box(Widget())->removeItem(index);
}

std::string CComboBox::GetItem(int32_t index) const {
  CheckIndex(index, ItemCount() - 1);
  return items_[static_cast<size_t>(index)];
}

void CComboBox::ClearItems() {
  items_.clear();
  selected_ = -1;
  if (HasHandle()) Box(Widget())->clear();
}

void CComboBox::SetSelected(int32_t index) {
  if (index != -1) CheckIndex(index, ItemCount() - 1);
  selected_ = index;
  if (HasHandle()) Box(Widget())->setCurrentIndex(index);
}

int32_t CComboBox::GetSelected() const {
  return HasHandle() ? Box(Widget())->currentIndex() : selected_;
}

}  // namespace dactyra
