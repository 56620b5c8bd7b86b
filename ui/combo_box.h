// CComboBox: a list of items to choose from, with or without an edit of its own. Items and
// the selection are kept in the object and reach the window when it is created.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/control.h"

namespace dactyra {

// 60 wide, a tab stop. A choice by the user tells the form (kCommandSelectionChanged), typing
// in its edit kCommandTextChanged.
class CComboBox : public CControl {
 public:
  enum class Kind { kSimple = 1, kDropDown = 2, kDropDownList = 3 };

  CComboBox();
  // Before the window is created.
  void SetKind(Kind kind) { kind_ = kind; }
  Kind GetKind() const { return kind_; }

  // Item indexes: "Combo box item index out of bounds".
  void AddItem(const std::string& text);
  void InsertItem(int32_t index, const std::string& text);
  void RemoveItem(int32_t index);
  std::string GetItem(int32_t index) const;
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  void ClearItems();
  // -1: none.
  void SetSelected(int32_t index);
  int32_t GetSelected() const;

  // A drop-down list has no text of its own: setting it is ignored.
  void SetText(const std::string& text) override;
  std::string GetText() const override;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;
  void OnHandleDestroying() override;
  void ApplyText() override;

 private:
  void CheckIndex(int32_t index, int32_t limit) const;

  Kind kind_ = Kind::kDropDown;
  std::vector<std::string> items_;
  int32_t selected_ = -1;
};

}  // namespace dactyra
