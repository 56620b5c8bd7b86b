// Menus from tables, shortcut texts, and the modal loop's key order: a menu's shortcuts come
// before any widget's own keys; errors in a command handler become one error box and the
// loop goes on.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTreeView>

#include "tests/support/expect_error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/application.h"
#include "ui/edits.h"
#include "ui/list_view.h"

namespace dactyra::test {
namespace {

enum Command : uint16_t { kOpen = 100, kSave, kSelectAll, kDelete, kFail, kQuit };

const std::vector<MenuEntry> kMenuTable = {
    {MenuEntry::kPopup, "&File", 0},
    {MenuEntry::kItem, "&Open...", kOpen},
    {MenuEntry::kItem, "&Save\tOld text", kSave},
    {MenuEntry::kSeparator, nullptr, 0},
    {MenuEntry::kItem, "&Fail", kFail},
    {MenuEntry::kItem, "E&xit", kQuit},
    {MenuEntry::kEnd, nullptr, 0},
    {MenuEntry::kPopup, "&Edit", 0},
    {MenuEntry::kItem, "Select &all", kSelectAll},
    {MenuEntry::kItem, "&Delete", kDelete},
    {MenuEntry::kEnd, nullptr, 0},
};

const std::vector<AcceleratorEntry> kAccelerators = {
    {Qt::CTRL | Qt::SHIFT | Qt::Key_O, kOpen},
    {Qt::CTRL | Qt::Key_S, kSave},
    {Qt::CTRL | Qt::Key_A, kSelectAll},
    {QKeyCombination(Qt::Key_Delete), kDelete},
    {Qt::CTRL | Qt::Key_F, kFail},
    {Qt::CTRL | Qt::Key_Q, 999},
};

TEST(MenuTest, TableBuildsTheTreeAndAcceleratorsGiveShortcuts) {
  CMainMenu menu(kMenuTable);
  menu.LoadAccelerators(kAccelerators);
  ASSERT_EQ(menu.Count(), 2);
  EXPECT_EQ(menu.Item(0)->SubMenu()->Count(), 5);
  CMenuItem* open = menu.FindByCommand(kOpen);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->Shortcut(), MakeShortcutKey(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  EXPECT_EQ(ShortcutText(open->Shortcut()), "Ctrl+Shift+O");
  EXPECT_EQ(menu.FindByShortcut(MakeShortcutKey(Qt::CTRL | Qt::Key_A)),
            menu.FindByCommand(kSelectAll));
  EXPECT_EQ(menu.FindByShortcut(MakeShortcutKey(Qt::SHIFT | Qt::Key_O)), nullptr);
  EXPECT_EQ(menu.FindByCommand(999), nullptr);  // an accelerator without item is skipped
  EXPECT_TRUE(menu.HasMnemonic('f'));
  EXPECT_TRUE(menu.HasMnemonic('E'));
  EXPECT_FALSE(menu.HasMnemonic('q'));
  CMenu literal({{MenuEntry::kItem, "Fish && &Chips", 1}});
  EXPECT_TRUE(literal.HasMnemonic('c'));
  EXPECT_FALSE(literal.HasMnemonic(' '));
}

TEST(MenuTest, CollectionAndOwnershipRulesAreChecked) {
  CMenu menu;
  ExpectError([&] { menu.Add(nullptr); }, "Collection item can not be NULL");
  auto* item = new CMenuItem(CMenuItem::kText, "&One", 1);
  menu.Add(item);
  CMenu other;
  ExpectError([&] { other.Add(item); }, "MenuItem already belongs to a Menu");
  CForm first;
  CForm second;
  auto* bar = new CMainMenu(kMenuTable);
  first.SetMainMenu(bar);
  ExpectError([&] { second.SetMainMenu(bar); }, "MainMenu already belongs to a Form");
}

// A form with the menu, an edit and a multi-selection list of three rows.
struct MenuForm {
  ScriptedForm form;
  CEdit* edit = new CEdit;
  CListView* list = new CListView;

  MenuForm() {
    form.menu_table = kMenuTable;
    form.accelerators = kAccelerators;
    form.SetClientSize(320, 200);
    edit->SetBounds(8, 8, 200, 24);
    edit->SetText("some text");
    list->SetBounds(8, 40, 200, 120);
    list->SetSingleSelection(false);
    list->AddColumn("Name", 100);
    for (const char* row : {"a", "b", "c"}) list->AddItem({row});
    form.AddControl(edit);
    form.AddControl(list);
  }
};

TEST(MenuTest, ShortcutTextShowsBesideTheItem) {
  MenuForm f;
  f.form.on_first_show = [&] {
    f.form.EndModal(kModalResultOk);
    auto* bar = f.form.Widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    const QList<QAction*> file = top[0]->menu()->actions();
    EXPECT_EQ(file[0]->text().toStdString(), "&Open...\tCtrl+Shift+O");
    EXPECT_EQ(file[1]->text().toStdString(), "&Save\tCtrl+S");
    EXPECT_TRUE(file[2]->isSeparator());
  };
  f.form.ShowModal();
}

struct KeyCase {
  const char* name;
  QKeyCombination key;
  bool in_list;  // else in the edit
  std::vector<std::pair<int32_t, int32_t>> commands;
};

TEST(MenuTest, ShortcutsComeBeforeTheWidgetsOwnKeys) {
  const std::vector<KeyCase> cases = {
      {"Ctrl+A in the list", Qt::CTRL | Qt::Key_A, true, {{kSelectAll, kCommandAccelerator}}},
      {"Delete in the edit",
       QKeyCombination(Qt::Key_Delete),
       false,
       {{kDelete, kCommandAccelerator}}},
      {"Ctrl+Shift+O in the edit",
       Qt::CTRL | Qt::SHIFT | Qt::Key_O,
       false,
       {{kOpen, kCommandAccelerator}}},
      {"Shift+O is typed, not Ctrl+O", Qt::SHIFT | Qt::Key_O, false, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuForm f;
    f.form.SetFocusedControl(c.in_list ? static_cast<CControl*>(f.list) : f.edit);
    f.form.on_first_show = [&] {
      QWidget* target = c.in_list ? f.list->Widget() : f.edit->Widget();
      EXPECT_TRUE(target->hasFocus());
      QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
      f.form.EndModal(kModalResultOk);
    };
    f.form.ShowModal();
    std::vector<std::pair<int32_t, int32_t>> accelerator_commands;
    for (const auto& command : f.form.commands) {
      if (command.second == kCommandAccelerator) accelerator_commands.push_back(command);
    }
    EXPECT_EQ(accelerator_commands, c.commands);
    // A key taken by a shortcut never reaches the widget; any other key does.
    EXPECT_EQ(f.list->GetSelectedCount(), 0);
    EXPECT_EQ(f.edit->GetText() == "some text", !c.commands.empty());
  }
}

TEST(MenuTest, DisabledItemTakesItsKeyWithoutACommand) {
  MenuForm f;
  f.form.SetFocusedControl(f.edit);
  f.form.on_first_show = [&] {
    f.form.MainMenu()->FindByCommand(kDelete)->SetEnabled(false);
    QTest::keyClick(f.edit->Widget(), Qt::Key_Delete);
    f.form.EndModal(kModalResultOk);
  };
  f.form.ShowModal();
  EXPECT_TRUE(f.form.commands.empty());
  EXPECT_EQ(f.edit->GetText(), "some text");
}

TEST(MenuTest, ErrorInACommandHandlerShowsOneBoxAndTheLoopGoesOn) {
  MenuForm f;
  f.form.on_command = [&](int32_t id, int32_t, CControl*) {
    if (id == kFail) throw CException("Can not do that");
    if (id == kQuit) f.form.EndModal(kModalResultOk);
  };
  MessageBoxWatcher watcher([&](QMessageBox& box) {
    box.accept();
    // The form is still there and takes the next command.
    Later([&] {
      QAction* quit = f.form.Widget()->findChild<QMenuBar*>()->actions()[0]->menu()->actions()[4];
      quit->trigger();
    });
  });
  f.form.SetFocusedControl(f.edit);
  f.form.on_first_show = [&] { QTest::keyClick(f.edit->Widget(), Qt::Key_F, Qt::ControlModifier); };
  EXPECT_EQ(f.form.ShowModal(), kModalResultOk);
  ASSERT_EQ(watcher.texts.size(), 1u);
  EXPECT_EQ(watcher.texts[0], "Can not do that");
  EXPECT_EQ(watcher.captions[0], "Framework Test");
  const std::vector<std::pair<int32_t, int32_t>> expected = {{kFail, kCommandAccelerator},
                                                             {kQuit, kCommandMenu}};
  EXPECT_EQ(f.form.commands, expected);
}

}  // namespace
}  // namespace dactyra::test
