#include "ui/menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <cctype>

#include "base/exception.h"
#include "ui/form.h"

namespace dactyra {

namespace {

constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
         key == Qt::Key_Super_R || key == Qt::Key_unknown || key == 0;
}

}  // namespace

ShortcutKey MakeShortcutKey(QKeyCombination key) {
  return static_cast<ShortcutKey>(static_cast<int>(key.key()) |
                                  static_cast<int>(key.keyboardModifiers() & kShortcutModifiers));
}

ShortcutKey ShortcutKeyOf(const QKeyEvent& event) {
  int key = event.key();
  if (IsModifierKey(key)) return 0;
  if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
  if (key == Qt::Key_Enter) key = Qt::Key_Return;
  return MakeShortcutKey(
      QKeyCombination(event.modifiers() & kShortcutModifiers, static_cast<Qt::Key>(key)));
}

std::string ShortcutText(ShortcutKey key) {
  if (key == 0) return "";
  return QKeySequence(QKeyCombination::fromCombined(key))
      .toString(QKeySequence::NativeText)
      .toStdString();
}

// --- CMenuItem ---

CMenuItem::CMenuItem(Kind kind, const std::string& caption, uint16_t command)
    : kind_(kind), caption_(caption), command_(command) {}

CMenuItem::~CMenuItem() {
  if (owner_ != nullptr) owner_->Remove(this);
  if (sub_menu_ && sub_menu_->qt_menu_ != nullptr) {
    delete sub_menu_->qt_menu_;  // takes its action with it
  } else {
    delete action_;
  }
}

std::string CMenuItem::DisplayText() const {
  std::string text = caption_.substr(0, caption_.find('\t'));
  if (shortcut_ != 0) text += "\t" + ShortcutText(shortcut_);
  return text;
}

void CMenuItem::UpdateAction() {
  if (action_ == nullptr || kind_ == kSeparator) return;
  action_->setText(QString::fromStdString(DisplayText()));
  action_->setEnabled(enabled_);
  if (checked_) action_->setCheckable(true);
  action_->setChecked(checked_);
  QFont font = action_->font();
  font.setBold(default_);
  action_->setFont(font);
}

void CMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  UpdateAction();
}

void CMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  UpdateAction();
}

void CMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateAction();
}

void CMenuItem::SetDefault(bool is_default) {
  default_ = is_default;
  UpdateAction();
}

void CMenuItem::SetShortcut(ShortcutKey key) {
  shortcut_ = key;
  UpdateAction();
}

void CMenuItem::SetSubMenu(CMenu* menu) {
  if (menu != nullptr) menu->parent_item_ = this;
  sub_menu_.reset(menu);
}

// --- CMenu ---

CMenu::CMenu(const std::vector<MenuEntry>& table) {
  FillFromTable(table, 0);
}

CMenu::~CMenu() {
  while (!items_.empty()) {
    std::unique_ptr<CMenuItem> item = std::move(items_.back());
    items_.pop_back();
    item->owner_ = nullptr;
  }
}

size_t CMenu::FillFromTable(const std::vector<MenuEntry>& table, size_t start) {
  size_t i = start;
  for (; i < table.size(); ++i) {
    const MenuEntry& entry = table[i];
    const std::string caption = entry.caption != nullptr ? entry.caption : "";
    switch (entry.kind) {
      case MenuEntry::kItem:
        Add(new CMenuItem(CMenuItem::kText, caption, entry.command));
        break;
      case MenuEntry::kSeparator:
        Add(new CMenuItem(CMenuItem::kSeparator));
        break;
      case MenuEntry::kPopup: {
        auto item = std::make_unique<CMenuItem>(CMenuItem::kText, caption, entry.command);
        auto sub = std::make_unique<CMenu>();
        i = sub->FillFromTable(table, i + 1);
        item->SetSubMenu(sub.release());
        Add(item.release());
        break;
      }
      case MenuEntry::kEnd:
        return i;
    }
  }
  return i;
}

void CMenu::Insert(int32_t index, CMenuItem* item) {
  if (item == nullptr) throw CException("Collection item can not be NULL");
  if (item->owner_ != nullptr) throw CException("MenuItem already belongs to a Menu");
  if (index < 0 || index > Count()) throw CException("Vector index out of bounds");
  items_.insert(items_.begin() + index, std::unique_ptr<CMenuItem>(item));
  item->owner_ = this;
  if (qt_menu_ != nullptr) {
    QAction* action = CreateAction(item, qt_menu_);
    QAction* before =
        index + 1 < Count() ? items_[static_cast<size_t>(index) + 1]->action_ : nullptr;
    qt_menu_->insertAction(before, action);
  }
}

void CMenu::Remove(CMenuItem* item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() != item) continue;
    it->release();
    items_.erase(it);
    item->owner_ = nullptr;
    QWidget* sub = item->sub_menu_ ? item->sub_menu_->qt_menu_ : nullptr;
    if (item->sub_menu_) item->sub_menu_->ForgetActions();
    if (sub != nullptr) {
      delete sub;  // takes its action with it
    } else {
      delete item->action_;
    }
    item->action_ = nullptr;
    return;
  }
}

CMenuItem* CMenu::Item(int32_t index) const {
  if (index < 0 || index >= Count()) throw CException("Vector index out of bounds");
  return items_[static_cast<size_t>(index)].get();
}

CMenuItem* CMenu::FindByCommand(uint16_t command) const {
  for (const auto& item : items_) {
    if (item->kind_ == CMenuItem::kText && item->command_ == command) return item.get();
  }
  for (const auto& item : items_) {
    if (!item->sub_menu_) continue;
    if (CMenuItem* found = item->sub_menu_->FindByCommand(command)) return found;
  }
  return nullptr;
}

CMenuItem* CMenu::FindByShortcut(ShortcutKey key) const {
  if (key == 0) return nullptr;
  for (const auto& item : items_) {
    if (item->shortcut_ == key) return item.get();
  }
  for (const auto& item : items_) {
    if (!item->sub_menu_) continue;
    if (CMenuItem* found = item->sub_menu_->FindByShortcut(key)) return found;
  }
  return nullptr;
}

bool CMenu::HasMnemonic(char character) const {
  const int wanted = std::toupper(static_cast<unsigned char>(character));
  for (const auto& item : items_) {
    const std::string& caption = item->caption_;
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != '&') continue;
      if (caption[i + 1] == '&') {
        ++i;  // a literal ampersand
        continue;
      }
      if (std::toupper(static_cast<unsigned char>(caption[i + 1])) == wanted) return true;
      break;
    }
  }
  return false;
}

void CMenu::LoadAccelerators(const std::vector<AcceleratorEntry>& table) {
  for (const AcceleratorEntry& entry : table) {
    if (CMenuItem* item = FindByCommand(entry.command)) {
      item->SetShortcut(MakeShortcutKey(entry.key));
    }
  }
}

CForm* CMenu::CommandTarget() const {
  if (parent_item_ == nullptr || parent_item_->owner_ == nullptr) return nullptr;
  return parent_item_->owner_->CommandTarget();
}

QAction* CMenu::CreateAction(CMenuItem* item, QWidget* menu) {
  QAction* action = nullptr;
  if (item->kind_ == CMenuItem::kSeparator) {
    action = new QAction(menu);
    action->setSeparator(true);
  } else if (item->sub_menu_) {
    auto* sub = new QMenu(menu);
    item->sub_menu_->BuildActions(sub);
    action = sub->menuAction();
  } else {
    action = new QAction(menu);
    const uint16_t command = item->command_;
    QObject::connect(action, &QAction::triggered, action, [this, item, command] {
      // A checked item keeps the state the program gives it, not Qt's toggle.
      item->UpdateAction();
      if (CForm* form = CommandTarget()) form->RunCommand(command, kCommandMenu, nullptr);
    });
  }
  item->action_ = action;
  item->UpdateAction();
  return action;
}

void CMenu::BuildActions(QWidget* menu) {
  qt_menu_ = menu;
  for (const auto& item : items_) menu->addAction(CreateAction(item.get(), menu));
}

void CMenu::ForgetActions() {
  qt_menu_ = nullptr;
  for (const auto& item : items_) {
    item->action_ = nullptr;
    if (item->sub_menu_) item->sub_menu_->ForgetActions();
  }
}

// --- CMainMenu ---

void CMainMenu::AttachToForm(CForm* form) {
  if (form_ != nullptr && form_ != form) throw CException("MainMenu already belongs to a Form");
  form_ = form;
}

QMenuBar* CMainMenu::CreateMenuBar(QWidget* parent) {
  auto* bar = new QMenuBar(parent);
  BuildActions(bar);
  return bar;
}

bool CMainMenu::TranslateKey(const QKeyEvent& event) {
  const ShortcutKey key = ShortcutKeyOf(event);
  CMenuItem* item = FindByShortcut(key);
  if (item == nullptr) return false;
  if (form_ != nullptr && item->IsEnabled()) {
    form_->RunCommand(item->Command(), kCommandAccelerator, nullptr);
  }
  return true;
}

}  // namespace dactyra
