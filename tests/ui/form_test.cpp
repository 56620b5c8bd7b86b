// Forms: modal results and the closing rules, the window's life with the form's showing,
// the control tree's rules and focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "tests/support/expect_error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/buttons.h"
#include "ui/edits.h"
#include "ui/static_controls.h"

namespace dactyra::test {
namespace {

// A small dialog: an edit, OK (default, result 1) and Cancel (cancel, result 2).
struct Dialog {
  ScriptedForm form;
  CEdit* edit = new CEdit;
  CButton* ok = new CButton;
  CButton* cancel = new CButton;

  Dialog() {
    form.AddControl(edit);
    form.AddControl(ok);
    form.AddControl(cancel);
    edit->SetBounds(8, 8, 200, 24);
    ok->SetBounds(8, 40, 64, 24);
    ok->SetDefault(true);
    ok->SetModalResult(kModalResultOk);
    cancel->SetBounds(80, 40, 64, 24);
    cancel->SetCancel(true);
    cancel->SetModalResult(kModalResultCancel);
    form.SetFocusedControl(edit);
  }
};

struct ModalCase {
  const char* name;
  std::function<void(Dialog&)> action;
  int32_t result;
};

TEST(FormTest, ModalLoopEndsWithTheResultOfWhatEndedIt) {
  const std::vector<ModalCase> cases = {
      {"OK clicked", [](Dialog& d) { QTest::mouseClick(d.ok->Widget(), Qt::LeftButton); },
       kModalResultOk},
      {"Cancel clicked", [](Dialog& d) { QTest::mouseClick(d.cancel->Widget(), Qt::LeftButton); },
       kModalResultCancel},
      {"Enter in the edit", [](Dialog& d) { QTest::keyClick(d.edit->Widget(), Qt::Key_Return); },
       kModalResultOk},
      {"Escape in the edit", [](Dialog& d) { QTest::keyClick(d.edit->Widget(), Qt::Key_Escape); },
       kModalResultCancel},
      {"close box", [](Dialog& d) { d.form.Widget()->close(); }, kModalResultClosed},
      {"Close()", [](Dialog& d) { d.form.Close(); }, kModalResultClosed},
      {"EndModal(5)", [](Dialog& d) { d.form.EndModal(5); }, 5},
  };
  for (const ModalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog;
    dialog.form.on_first_show = [&] { c.action(dialog); };
    EXPECT_EQ(dialog.form.ShowModal(), c.result);
    EXPECT_FALSE(dialog.form.HasHandle());
    EXPECT_FALSE(dialog.form.IsModal());
    EXPECT_EQ(dialog.form.closes, 1);
  }
}

TEST(FormTest, CanCloseRefusingKeepsTheFormAndClearsTheResult) {
  Dialog dialog;
  int32_t asked = 0;
  dialog.form.can_close = [&] { return ++asked > 1; };
  dialog.form.on_first_show = [&] {
    dialog.form.EndModal(kModalResultOk);  // refused
    Later([&] {
      EXPECT_TRUE(dialog.form.HasHandle());
      EXPECT_EQ(dialog.form.ModalResult(), 0);
      dialog.form.Close();  // let through: the close box's result
    });
  };
  EXPECT_EQ(dialog.form.ShowModal(), kModalResultClosed);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dialog.form.closes, 1);
}

TEST(FormTest, ShowingModallyTwiceIsRefused) {
  Dialog dialog;
  dialog.form.on_first_show = [&] {
    ExpectError([&] { dialog.form.ShowModal(); }, "Form is already showing modal");
    dialog.form.EndModal(3);
  };
  EXPECT_EQ(dialog.form.ShowModal(), 3);
}

TEST(FormTest, WindowLivesWhileTheFormShowsAndStateSurvivesIt) {
  Dialog dialog;
  dialog.edit->SetText("before");
  dialog.edit->SetBounds(10, 12, 150, 26);
  EXPECT_FALSE(dialog.edit->HasHandle());
  ExpectError([&] { dialog.edit->Handle(); }, "Control handle is not allocated");
  dialog.form.on_first_show = [&] {
    QWidget* widget = dialog.edit->Widget();
    EXPECT_EQ(widget->geometry(), QRect(10, 12, 150, 26));
    auto* line = qobject_cast<QLineEdit*>(widget);
    EXPECT_EQ(line->text(), "before");
    line->setText("typed");
    dialog.form.EndModal(kModalResultOk);
  };
  dialog.form.ShowModal();
  EXPECT_FALSE(dialog.edit->HasHandle());
  EXPECT_EQ(dialog.edit->GetText(), "typed");
  EXPECT_EQ(dialog.edit->X(), 10);
  EXPECT_EQ(dialog.edit->Width(), 150);
}

TEST(FormTest, TreeRulesAreChecked) {
  CForm form;
  CForm other;
  auto* label = new CLabel;
  form.AddControl(label);
  ExpectError([&] { form.AddControl(nullptr); }, "Can not add a NULL control");
  ExpectError([&] { other.AddControl(label); }, "Control already has a parent");
  auto* stray = new CLabel;
  other.AddControl(stray);
  ExpectError([&] { form.SetFocusedControl(stray); }, "Form does not contain the control");
  CForm child;
  ExpectError([&] { child.SetParent(label); }, "Form parent must be a form");
  child.SetParent(&form);
  EXPECT_EQ(child.ParentForm(), &form);
  ExpectError([&] { other.AddForm(&child); }, "Form already has a parent");
  child.SetParent(nullptr);
  EXPECT_TRUE(form.ChildForms().empty());
}

TEST(FormTest, RemovedControlIsForgottenAsTheFocusedOne) {
  CForm form;
  auto* edit = new CEdit;
  form.AddControl(edit);
  form.SetFocusedControl(edit);
  EXPECT_EQ(form.FocusedControl(), edit);
  form.RemoveControl(edit);
  EXPECT_EQ(form.FocusedControl(), nullptr);
  delete edit;
}

TEST(FormTest, FocusFollowsTheRecordedControlAndTheUser) {
  Dialog dialog;
  auto* second = new CEdit;
  second->SetBounds(8, 72, 100, 24);
  dialog.form.AddControl(second);
  dialog.form.SetFocusedControl(second);
  dialog.form.on_first_show = [&] {
    EXPECT_TRUE(second->HasFocus());
    dialog.form.SetFocusedControl(dialog.edit);
    EXPECT_TRUE(dialog.edit->HasFocus());
    EXPECT_EQ(dialog.form.FocusedControl(), dialog.edit);
    // The user tabs on: the form records where the focus went.
    QTest::keyClick(dialog.edit->Widget(), Qt::Key_Tab);
    EXPECT_EQ(dialog.form.FocusedControl(), dialog.ok);
    // A disabled control cannot take the focus and is forgotten.
    dialog.ok->Enable(false);
    EXPECT_NE(dialog.form.FocusedControl(), dialog.ok);
    ExpectError([&] { dialog.form.SetFocusedControl(dialog.ok); }, "Can not focus a control");
    dialog.form.EndModal(kModalResultOk);
  };
  dialog.form.ShowModal();
}

TEST(FormTest, EnterInAMultiLineEditBreaksTheLine) {
  Dialog dialog;
  auto* memo = new CEdit;
  memo->SetMultiLine(true);
  memo->SetBounds(8, 72, 200, 60);
  memo->SetText("one");
  dialog.form.AddControl(memo);
  dialog.form.SetFocusedControl(memo);
  dialog.form.on_first_show = [&] {
    auto* edit = qobject_cast<QPlainTextEdit*>(memo->Widget());
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "two");
    EXPECT_TRUE(dialog.form.IsModal());
    EXPECT_EQ(dialog.form.ModalResult(), 0);
    dialog.form.EndModal(kModalResultCancel);
  };
  EXPECT_EQ(dialog.form.ShowModal(), kModalResultCancel);
  EXPECT_EQ(memo->LineCount(), 2);
  EXPECT_EQ(memo->GetLine(1), "two");
}

TEST(FormTest, ChildFormShowsOverItsParentAndHidesOnClose) {
  ScriptedForm parent;
  auto* child = new ScriptedForm;
  child->SetParent(&parent);
  parent.on_first_show = [&] {
    child->Show(true);
    EXPECT_TRUE(child->HasHandle());
    EXPECT_EQ(child->Widget()->parentWidget(), parent.Widget());
    child->Close();
    Later([&] {
      Later([&] {
        EXPECT_FALSE(child->IsVisible());
        EXPECT_FALSE(child->HasHandle());
        parent.EndModal(kModalResultOk);
      });
    });
  };
  EXPECT_EQ(parent.ShowModal(), kModalResultOk);
}

// A form shown over another is a dialog of its window (kept over it, no taskbar entry of its
// own); a form without an owner is a window of its own.
TEST(FormTest, AFormWithAnOwnerIsADialogOfItsWindow) {
  ScriptedForm owner;
  ScriptedForm* shown = new ScriptedForm;
  shown->SetParent(&owner);
  owner.on_first_show = [&] {
    EXPECT_EQ(owner.Widget()->windowType(), Qt::Window);
    shown->on_first_show = [&] {
      EXPECT_EQ(shown->Widget()->windowType(), Qt::Dialog);
      ASSERT_NE(shown->Widget()->windowHandle(), nullptr);
      EXPECT_EQ(shown->Widget()->windowHandle()->transientParent(), owner.Widget()->windowHandle());
      shown->EndModal(kModalResultOk);
    };
    shown->ShowModal();
    owner.EndModal(kModalResultOk);
  };
  owner.ShowModal();
}

// Every window opens inside the screen's available area: a resizable one shrinks (not below
// its least size, which the user can not go below either), a fixed layout keeps its size
// and scrolls inside the window, and a form centred over an owner near the edge is moved in.
TEST(FormTest, WindowsOpenInsideTheAvailableArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QSize client;
    bool fixed;
    QSize least;
    QPoint owner_at;  // with an owner there, the form is centred over it
  } const cases[] = {
      {"a resizable window larger than the screen", area.size() * 2, false, QSize(), QPoint()},
      {"a fixed layout taller than the screen", QSize(300, area.height() * 2), true, QSize(),
       QPoint()},
      {"a least size", QSize(400, 300), false, QSize(350, 250), QPoint()},
      {"centred over an owner at the screen's corner", QSize(400, 300), true, QSize(),
       area.bottomRight() - QPoint(100, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedForm owner;
    owner.SetClientSize(200, 150);
    owner.SetBounds(c.owner_at.x(), c.owner_at.y(), 200, 150);
    auto* form = new ScriptedForm;
    form->SetClientSize(c.client.width(), c.client.height());
    if (c.fixed) form->SetDialogFrame(true);
    if (c.least.isValid()) form->SetMinimumClientSize(c.least.width(), c.least.height());
    if (!c.owner_at.isNull()) {
      form->SetParent(&owner);
      form->SetPositionMode(FormPosition::kCenterParent);
    }
    // The last control of the layout, at its bottom right.
    auto* last = new CEdit;
    last->SetBounds(c.client.width() - 60, c.client.height() - 30, 50, 24);
    form->AddControl(last);
    form->on_first_show = [&] {
      QWidget* window = form->Widget();
      EXPECT_TRUE(area.contains(window->frameGeometry()))
          << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
          << window->frameGeometry().width() << "x" << window->frameGeometry().height();
      if (c.fixed) {
        EXPECT_EQ(QSize(form->Width(), form->Height()), c.client) << "the layout stays";
      }
      if (c.least.isValid()) {
        window->resize(10, 10);
        QApplication::processEvents();
        EXPECT_GE(form->Width(), c.least.width());
        EXPECT_GE(form->Height(), c.least.height());
      }
      if (c.fixed) {
        // The last control of the layout scrolls into view when it gets the focus.
        form->SetFocusedControl(last);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              return window->rect().contains(
                  QRect(last->Widget()->mapTo(window, QPoint(0, 0)), last->Widget()->size()));
            },
            5000));
      }
      form->EndModal(kModalResultOk);
    };
    if (c.owner_at.isNull()) {
      form->ShowModal();
      delete form;
    } else {
      owner.on_first_show = [&] {
        form->ShowModal();
        owner.EndModal(kModalResultOk);
      };
      owner.ShowModal();
    }
  }
}

}  // namespace
}  // namespace dactyra::test
