// The control wrappers' own rules: content kept before the window exists, index checks,
// splitter layout and dragging, and the caption panel taking the focus.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "tests/support/expect_error.h"
#include "tests/ui/ui_test_support.h"
#include "ui/bars.h"
#include "ui/combo_box.h"
#include "ui/edits.h"
#include "ui/list_view.h"
#include "ui/panels.h"
#include "ui/static_controls.h"

namespace dactyra::test {
namespace {

TEST(ControlsTest, EditLinesSetBeforeTheWindowAppearInIt) {
  ScriptedForm form;
  auto* edit = new CEdit;
  edit->SetMultiLine(true);
  edit->SetBounds(0, 0, 200, 100);
  form.AddControl(edit);
  edit->SetLine(0, "first");
  edit->InsertLine(1, "third");
  edit->InsertLine(1, "second");
  ExpectError([&] { edit->InsertLine(4, "x"); }, "Edit line index out of bounds");
  ExpectError([&] { edit->GetLine(-1); }, "Edit line index out of bounds");
  form.on_first_show = [&] {
    auto* widget = qobject_cast<QPlainTextEdit*>(edit->Widget());
    EXPECT_EQ(widget->toPlainText().toStdString(), "first\nsecond\nthird");
    edit->InsertLine(3, "fourth");
    edit->SetLine(0, "FIRST");
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
  EXPECT_EQ(edit->GetText(), "FIRST\nsecond\nthird\nfourth");
  EXPECT_EQ(edit->LineCount(), 4);
}

TEST(ControlsTest, ComboBoxKeepsItemsAndADropDownListIgnoresText) {
  CComboBox combo;
  combo.SetKind(CComboBox::Kind::kDropDownList);
  combo.AddItem("a");
  combo.AddItem("c");
  combo.InsertItem(1, "b");
  combo.SetSelected(2);
  combo.SetText("typed");
  EXPECT_EQ(combo.GetText(), "c");
  combo.RemoveItem(0);
  EXPECT_EQ(combo.GetSelected(), 1);
  ExpectError([&] { combo.InsertItem(3, "x"); }, "Combo box item index out of bounds");
  ExpectError([&] { combo.GetItem(2); }, "Combo box item index out of bounds");
  CComboBox editable;
  editable.SetText("typed");
  EXPECT_EQ(editable.GetText(), "typed");
}

TEST(ControlsTest, StatusBarPartsAreCheckedAndCapped) {
  CStatusBar bar;
  bar.InsertPart(0, 100, "records");
  ExpectError([&] { bar.InsertPart(2, 50, "x"); }, "Status bar part index out of bounds");
  ExpectError([&] { bar.SetPartText(1, "x"); }, "Status bar part index out of bounds");
  for (int32_t i = 1; i < CStatusBar::kMaxParts; ++i) bar.InsertPart(i, 10, "");
  ExpectError([&] { bar.InsertPart(0, 10, "x"); }, "Max status bar part count achieved");
  bar.SetPartText(0, "5 records");
  EXPECT_EQ(bar.GetPartText(0), "5 records");
}

TEST(ControlsTest, ListViewAsksItsProviderForShownCells) {
  CListView list;
  list.AddColumn("G", 40);
  list.AddColumn("Result", 80);
  ExpectError([&] { list.GetColumnText(2); }, "List view column index out of bounds");
  list.SetTextProvider([](int32_t item, int32_t subitem) {
    return std::to_string(item) + ":" + std::to_string(subitem);
  });
  list.SetItemCount(100000);
  EXPECT_EQ(list.GetItemText(99999, 1), "99999:1");
  ExpectError([&] { list.GetItemText(100000, 0); }, "List view item index out of bounds");
  ExpectError([&] { list.GetItemText(0, 2); }, "List view subitem index out of bounds");
  CListView stored;
  stored.AddColumn("Name", 80);
  stored.AddItem({"a"});
  stored.SetItemText(0, 0, "b");
  EXPECT_EQ(stored.GetItemText(0, 0), "b");
}

TEST(ControlsTest, LabelCutsALongTextAndShowsMnemonicsWithoutTheirAmpersand) {
  ScriptedForm form;
  const char* text = "A rather long text that does not fit";
  auto* cut = new CLabel;
  cut->SetBounds(0, 0, 60, 20);
  cut->SetEllipsis(CLabel::Ellipsis::kEnd);
  cut->SetText(text);
  auto* plain = new CLabel;
  plain->SetBounds(0, 30, 60, 20);
  plain->SetText(text);
  auto* prefixed = new CLabel;
  prefixed->SetBounds(0, 60, 100, 20);
  prefixed->SetText("&Name && number");
  // The same text as it should read, without a mnemonic.
  auto* as_read = new CLabel;
  as_read->SetBounds(0, 90, 100, 20);
  as_read->SetNoPrefix(true);
  as_read->SetText("Name & number");
  for (CLabel* label : {cut, plain, prefixed, as_read}) form.AddControl(label);
  form.on_first_show = [&] {
    // The cut text ends in an ellipsis where the plain one runs on.
    EXPECT_NE(cut->Widget()->grab().toImage(), plain->Widget()->grab().toImage());
    // The ampersands do not show (one of "&&" does), the mnemonic letter is underlined.
    EXPECT_EQ(prefixed->Mnemonic(), 'N');
    EXPECT_EQ(prefixed->Widget()->sizeHint(), as_read->Widget()->sizeHint());
    EXPECT_NE(prefixed->Widget()->grab().toImage(), as_read->Widget()->grab().toImage());
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
}

// A form laid out top to bottom: panel, splitter, edit, in a 404-pixel-high client area.
struct SplitForm : ScriptedForm {
  CPanel* top = new CPanel;
  CHSplitter* splitter = new CHSplitter;
  CEdit* bottom = new CEdit;

  SplitForm() {
    bottom->SetMultiLine(true);
    AddControl(top);
    AddControl(splitter);
    AddControl(bottom);
    SetClientSize(300, 404);
    on_command = [this](int32_t, int32_t code, CControl* control) {
      if (code == kCommandSplitterMoved && control == splitter) LayOut();
    };
  }
  void LayOut() { splitter->Layout(0, Width(), top, bottom); }
};

TEST(ControlsTest, SplitterSharesTheAreaAndFollowsTheMouse) {
  SplitForm form;
  form.on_first_show = [&] {
    form.LayOut();
    EXPECT_EQ(form.top->Height(), 200);
    EXPECT_EQ(form.splitter->Y(), 200);
    EXPECT_EQ(form.bottom->Y(), 204);
    EXPECT_EQ(form.bottom->Height(), 200);
    // Dragged far above the top: ratio 0, all the space below.
    QWidget* bar = form.splitter->Widget();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -500), bar->mapToGlobal(QPointF(10, -500)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, -500));
    EXPECT_FLOAT_EQ(form.splitter->Ratio(), 0.0f);
    EXPECT_EQ(form.top->Height(), 0);
    EXPECT_EQ(form.bottom->Height(), 400);
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
}

// Least lengths move the ratio's share only as far as a control needs and only where the
// space gives both theirs; the ratio itself stays.
TEST(ControlsTest, SplitterKeepsTheLeastLengthsWhereTheSpaceAllows) {
  struct Case {
    const char* name;
    float ratio;
    int32_t least_top, least_bottom;
    int32_t top, bottom;  // in the 400 pixels besides the bar
  } const cases[] = {
      {"both have room at the ratio", 0.5f, 100, 100, 200, 200},
      {"the upper control needs more than its share", 0.1f, 150, 0, 150, 250},
      {"the lower control needs more than its share", 0.8f, 0, 120, 280, 120},
      {"the space is short of both: the ratio alone", 0.3f, 250, 250, 120, 280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitForm form;
    form.splitter->SetRatio(c.ratio);
    form.splitter->SetLeastLengths(c.least_top, c.least_bottom);
    form.on_first_show = [&] {
      form.LayOut();
      EXPECT_EQ(form.top->Height(), c.top);
      EXPECT_EQ(form.splitter->Y(), c.top);
      EXPECT_EQ(form.bottom->Y(), c.top + CSplitter::kThickness);
      EXPECT_EQ(form.bottom->Height(), c.bottom);
      EXPECT_FLOAT_EQ(form.splitter->Ratio(), c.ratio);
      form.EndModal(kModalResultOk);
    };
    form.ShowModal();
  }
}

// A read-only log is read from the keyboard too.
TEST(ControlsTest, ReadOnlyLogScrollsFromTheKeyboard) {
  ScriptedForm form;
  auto* log = new CRichEdit;
  log->SetReadOnly(true);
  log->SetScrollBars(true, true);
  log->SetBounds(0, 0, 200, 100);
  std::string text;
  for (int line = 0; line < 200; ++line) text += "line " + std::to_string(line) + "\n";
  log->SetText(text);
  form.AddControl(log);
  form.SetClientSize(220, 120);
  form.SetFocusedControl(log);
  form.on_first_show = [&] {
    QScrollBar* bar = static_cast<QAbstractScrollArea*>(log->Widget())->verticalScrollBar();
    struct Step {
      const char* keys;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      std::function<bool(int before)> moved;
    } const steps[] = {
        {"Ctrl+End: to the last line", Qt::Key_End, Qt::ControlModifier,
         [&](int) { return bar->value() == bar->maximum(); }},
        {"Ctrl+Home: back to the first", Qt::Key_Home, Qt::ControlModifier,
         [&](int) { return bar->value() == 0; }},
        {"Page Down: a page on", Qt::Key_PageDown, Qt::NoModifier,
         [&](int before) { return bar->value() > before; }},
        {"Page Up: a page back", Qt::Key_PageUp, Qt::NoModifier,
         [&](int before) { return bar->value() < before; }},
    };
    for (const Step& step : steps) {
      const int before = bar->value();
      QTest::keyClick(log->Widget(), step.key, step.modifiers);
      EXPECT_TRUE(step.moved(before)) << step.keys << ": " << before << " -> " << bar->value();
    }
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
}

TEST(ControlsTest, ClickOnACaptionPanelFocusesTheControlInside) {
  ScriptedForm form;
  auto* panel = new CCaptionPanel;
  panel->SetText("Log");
  panel->SetBounds(0, 0, 200, 120);
  auto* log = new CRichEdit;
  log->SetBounds(0, 0, 200, 60);
  panel->AddControl(log);
  auto* other = new CEdit;
  other->SetBounds(0, 130, 100, 24);
  form.AddControl(panel);
  form.AddControl(other);
  form.SetClientSize(220, 160);
  form.SetFocusedControl(other);
  form.on_first_show = [&] {
    EXPECT_FALSE(panel->IsActive());
    QTest::mouseClick(panel->Widget(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(form.FocusedControl(), log);
    EXPECT_TRUE(panel->IsActive());
    form.SetFocusedControl(other);
    EXPECT_FALSE(panel->IsActive());
    form.EndModal(kModalResultOk);
  };
  form.ShowModal();
}

}  // namespace
}  // namespace dactyra::test
