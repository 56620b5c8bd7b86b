// Menus and keyboard shortcuts. A form's menu bar is a tree of CMenu and CMenuItem objects
// built from a table in code; an accelerator table gives items their shortcut keys. The
// shortcut text shows beside each item's caption, and the form's modal loop handles the keys
// itself (before any widget's own shortcuts), sending the form the item's command. The Qt
// menu bar, menus and actions exist only while the form's window does.
#pragma once

#include <Qt>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace dactyra {

class CForm;
class CMenu;

// One row of a menu table: items and separators, sub-menus opened by kPopup and closed by
// kEnd, as in a menu script.
struct MenuEntry {
  enum Kind { kItem, kSeparator, kPopup, kEnd };
  Kind kind;
  const char* caption;
  uint16_t command;
};

// One shortcut: the key with its Ctrl, Shift and Alt modifiers, and the command it sends.
struct AcceleratorEntry {
  QKeyCombination key;
  uint16_t command;
};

// A shortcut key code: a Qt key with only the Ctrl, Shift and Alt modifiers kept; 0 for
// none.
using ShortcutKey = int32_t;
ShortcutKey MakeShortcutKey(QKeyCombination key);
// The key code of a key press; 0 for modifier keys alone and anything else that cannot be a
// shortcut.
ShortcutKey ShortcutKeyOf(const QKeyEvent& event);
// "Ctrl+Shift+O": the key's names joined with "+".
std::string ShortcutText(ShortcutKey key);

// An entry of a menu: a text item or a separator, possibly opening a sub-menu.
class CMenuItem {
 public:
  enum Kind { kText, kSeparator };

  CMenuItem(Kind kind = kText, const std::string& caption = "", uint16_t command = 0);
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;
  ~CMenuItem();

  Kind GetKind() const { return kind_; }
  uint16_t Command() const { return command_; }
  // The caption may carry "&" before the mnemonic letter; text after a tab is replaced by the
  // shortcut text while the item has a shortcut.
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  void SetChecked(bool checked);
  bool IsChecked() const { return checked_; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // The default item is drawn in bold.
  void SetDefault(bool is_default);
  bool IsDefault() const { return default_; }
  void SetShortcut(ShortcutKey key);
  ShortcutKey Shortcut() const { return shortcut_; }
  // Takes ownership; null removes the sub-menu.
  void SetSubMenu(CMenu* menu);
  CMenu* SubMenu() const { return sub_menu_.get(); }
  // The menu that holds the item; null while in none.
  CMenu* Owner() const { return owner_; }

 private:
  friend class CMenu;
  // The caption as shown: cut at its tab, the shortcut text appended after a tab.
  std::string DisplayText() const;
  void UpdateAction();

  Kind kind_;
  std::string caption_;
  uint16_t command_;
  bool checked_ = false;
  bool enabled_ = true;
  bool default_ = false;
  ShortcutKey shortcut_ = 0;
  std::unique_ptr<CMenu> sub_menu_;
  CMenu* owner_ = nullptr;
  QAction* action_ = nullptr;
};

// A menu: an ordered list of owned items.
class CMenu {
 public:
  CMenu() = default;
  // Fills the menu from a table (rows up to the kEnd that closes it, or the table's end).
  explicit CMenu(const std::vector<MenuEntry>& table);
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  virtual ~CMenu();

  // Inserts at index 0 ... Count(). Raises "Collection item can not be NULL",
  // "MenuItem already belongs to a Menu" and "Vector index out of bounds".
  void Insert(int32_t index, CMenuItem* item);
  void Add(CMenuItem* item) { Insert(Count(), item); }
  // Takes the item out (ownership back to the caller); a stranger is ignored.
  void Remove(CMenuItem* item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises "Vector index out of bounds".
  CMenuItem* Item(int32_t index) const;

  // Depth first: the items, then each sub-menu in order. Null when none.
  CMenuItem* FindByCommand(uint16_t command) const;
  CMenuItem* FindByShortcut(ShortcutKey key) const;
  // True when a top-level item's caption has "&" before the character (either case).
  bool HasMnemonic(char character) const;
  // Gives the item of each entry's command the entry's shortcut; unknown commands are
  // skipped.
  void LoadAccelerators(const std::vector<AcceleratorEntry>& table);

 protected:
  friend class CMenuItem;
  // The form whose commands the items send (the menu bar's form, up the tree).
  virtual CForm* CommandTarget() const;
  // Fills a Qt menu (or bar) with actions for the items; the actions live as long as it.
  void BuildActions(QWidget* menu);
  void ForgetActions();
  // The item whose sub-menu this is; null for a menu bar.
  CMenuItem* parent_item_ = nullptr;

 private:
  size_t FillFromTable(const std::vector<MenuEntry>& table, size_t start);
  QAction* CreateAction(CMenuItem* item, QWidget* menu);

  std::vector<std::unique_ptr<CMenuItem>> items_;
  QWidget* qt_menu_ = nullptr;
};

// The menu bar of one form.
class CMainMenu : public CMenu {
 public:
  CMainMenu() = default;
  explicit CMainMenu(const std::vector<MenuEntry>& table) : CMenu(table) {}

  CForm* Form() const { return form_; }
  // Raises "MainMenu already belongs to a Form" when another form has it.
  void AttachToForm(CForm* form);
  void DetachFromForm() { form_ = nullptr; }

  // Makes the Qt menu bar for the form's window.
  QMenuBar* CreateMenuBar(QWidget* parent);
  // The bar's window is going.
  void MenuBarDestroyed() { ForgetActions(); }

  // The modal loop's hook: a key press matching an item's shortcut sends the form the item's
  // command (code kCommandAccelerator) and is taken. The key of a disabled item is taken
  // too, without a command, so that it never reaches a widget's own shortcut meanwhile.
  bool TranslateKey(const QKeyEvent& event);

 protected:
  CForm* CommandTarget() const override { return form_; }

 private:
  CForm* form_ = nullptr;
};

}  // namespace dactyra
