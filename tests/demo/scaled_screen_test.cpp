// On a 1600 x 1000 screen at scale factor 2 (800 x 500 for the program) every window opens
// inside the screen: the main window with all its panels and its status bar in view, each
// form with its last control in reach (a fixed layout scrolls inside a smaller window), and
// a message box taller than the screen with its text scrolling and OK in view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "demo/main_form.h"
#include "filelists/finger_id.h"
#include "forms/database_settings_form.h"
#include "forms/engine_options_form.h"
#include "forms/file_list_entry_form.h"
#include "forms/file_list_form.h"
#include "forms/options_form.h"
#include "forms/roc_form.h"
#include "roc/roc_scores.h"
#include "tests/demo/demo_fixture.h"
#include "tests/forms/modal_script.h"
#include "ui/bars.h"
#include "ui/input_form.h"
#include "ui/list_view.h"

namespace dactyra::test {
namespace {

// Two minutes for the whole scenario, eight windows and a help box, handed to the one ModalScript
// that drives them.
constexpr int kScenarioMilliseconds = 120000;

// Qt gives this in device-independent pixels and without space the desktop reserves, so at scale
// factor 2 a 1600 pixel wide screen counts as 800 at most.
QRect Available() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where a control shows in its window (the window's own coordinates).
QRect InWindow(const CControl& control) {
  // Mapping to the top-level window makes the result comparable with window->rect(), which starts
  // at (0, 0) wherever the window stands on the screen.
  QWidget* widget = control.Widget();
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The frame includes the title bar and borders, so a window whose contents fit but whose title bar
// lies off the screen still fails.
void ExpectInsideTheScreen(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(Available().contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height();
}

// A window opened from the main window, and the control at the end of its layout.
struct Window {
  // Goes into SCOPED_TRACE, so that a failure inside the shared checks names its window.
  const char* name;
  // Runs as a script step while the main window is up. It returns nothing: the next step finds the
  // opened form through InnermostModalForm.
  std::function<void(CMainForm&)> open;
  // Gets the form as its base class and mostly casts it down by reference, so a form of another
  // type throws std::bad_cast instead of being measured by mistake.
  std::function<CControl&(CForm&)> last;
};

// The sizes in the other test mean something only on this screen: 800 x 500 logical pixels at
// ratio 2 are the 1600 x 1000 physical ones.
TEST(ScaledScreenTest, TheScreenIsADenseOne) {
  QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_EQ(screen->geometry(), QRect(0, 0, 800, 500));
  EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), 2.0);
}

// The steps are queued first, each a condition to wait for and an action to run then. Nothing
// happens until ShowModal at the end runs the main window, and the last step's exit command closes
// it.
TEST(ScaledScreenTest, EveryWindowOpensInsideTheScreen) {
  TempFolder folder;
  const std::string settings = folder.File("DactyraDemo.r.settings");
  WriteSettings(settings, folder.File("missing/none.db"), false);
  const Window windows[] = {
      {"options", [](CMainForm& m) { m.RunCommand(kCmdOptions); },
       [](CForm& f) -> CControl& { return dynamic_cast<COptionsForm&>(f).DefaultButton(); }},
      {"database settings", [](CMainForm& m) { m.RunCommand(kCmdDatabaseSettings); },
       [](CForm& f) -> CControl& {
         return dynamic_cast<CDatabaseSettingsForm&>(f).CancelButton();
       }},
      {"engine options", [](CMainForm& m) { m.RunCommand(kCmdEngineOptions); },
       [](CForm& f) -> CControl& { return dynamic_cast<CArcOptionsForm&>(f).DefaultButton(); }},
      {"entry form",
       [](CMainForm& m) {
         EntryFormRequest request;
         request.name = "/scans/1_1.tif";
         request.resolution = 500;
         request.finger_id = "$(NameNoExt)";
         m.EditEntry(request);
       },
       [](CForm& f) -> CControl& { return dynamic_cast<CFileListEntryForm&>(f).HelpButton(); }},
      {"file list editor", [](CMainForm& m) { m.RunCommand(kCmdFileListEditor); },
       [](CForm& f) -> CControl& { return dynamic_cast<CFileListForm&>(f).ListView(); }},
      {"About", [](CMainForm& m) { m.RunCommand(kCmdAbout); },
       [](CForm& f) -> CControl& { return *f.FocusedControl(); }},
      {"ROC window",
       [](CMainForm& m) {
         // Two hand-made scores, one added with true and one with false, open the window without
         // any matching being run.
         RocScores scores;
         scores.Add(true, 60);
         scores.Add(false, 12);
         ShowRocWindow(&m, scores);
       },
       [](CForm& f) -> CControl& { return *f.Children().back(); }},
      {"input form",
       [](CMainForm& m) {
         std::string number = "1";
         InputText(&m, "Go to", "Entry number:", number);
       },
       [](CForm& f) -> CControl& { return dynamic_cast<CInputForm&>(f).CancelButton(); }},
  };
  auto form = std::make_unique<CMainForm>(settings);
  CMainForm& main = *form;
  // Declared after the form and the windows table, so it is destroyed before them: its steps hold
  // references to both.
  ModalScript script(kScenarioMilliseconds);
  // Commands start only once the main window has reached enrollment mode and has no work running.
  script.Then([&] { return main.Work().Mode() == kModeEnrollment && !main.Work().Busy(); },
              [&] {
                SCOPED_TRACE("main window");
                QWidget* window = main.Widget();
                ExpectInsideTheScreen(*window);
                // Fitting the screen by shrinking below the window's own minimum size does not
                // count.
                EXPECT_GE(window->width(), window->minimumWidth());
                EXPECT_GE(window->height(), window->minimumHeight());
                // Everything in view at once, the status bar at the bottom included.
                const std::vector<CControl*> in_view = {&main.StatusBar(),
                                                        &main.StopButton(),
                                                        &main.MainLogEdit(),
                                                        &main.ScannerLogEdit(),
                                                        &main.IdentificationStopButton(),
                                                        &main.ResultsList()};
                for (CControl* control : in_view) {
                  EXPECT_TRUE(window->rect().contains(InWindow(*control)));
                  // A control squeezed to no height could still count as contained, so the height
                  // is checked on its own.
                  EXPECT_GT(control->Height(), 0);
                }
              });
  // The reference matters: the steps run after this loop has ended and capture w, which must be
  // the array element and not a copy local to the loop.
  for (const Window& w : windows) {
    // Opening and checking are separate steps, because the check has to run while the form is up
    // and is what closes it.
    script.Then([] { return true; }, [&main, &w] { w.open(main); })
        .Then(
            [&main] {
              // The main window is itself shown modally and can be the innermost form, so it is
              // ruled out. Qt must also agree that this form is the active modal widget.
              CForm* shown = InnermostModalForm();
              return shown != nullptr && shown != &main && shown->HasHandle() &&
                     QApplication::activeModalWidget() == shown->Widget();
            },
            [&w] {
              SCOPED_TRACE(w.name);
              CForm& shown = *InnermostModalForm();
              // A widget holds the keyboard focus only in the active window, and the scrolling
              // checked below depends on focus.
              ASSERT_TRUE(QTest::qWaitForWindowActive(shown.Widget(), 30000));
              ExpectInsideTheScreen(*shown.Widget());
              CControl& last = w.last(shown);
              // A tab stop must come into view completely once focused. For other controls an
              // overlap with the window is enough.
              if (last.IsTabStop()) {
                // In reach: brought into view when it gets the focus.
                shown.SetFocusedControl(&last);
                // Events are processed while waiting, up to 5 seconds, since scrolling may take
                // effect only after the focus call has returned.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return shown.Widget()->rect().contains(InWindow(last)); }, 5000));
              } else {
                // In a window 400 high, a control from 390 to 410 passes here though it would fail
                // the containment check above.
                EXPECT_TRUE(shown.Widget()->rect().intersects(InWindow(last)));
              }
              // Closes the form so that the next pair of steps starts from the main window again.
              shown.EndModal(kModalResultCancel);
            });
  }
  // The finger-ID help is taller than this screen: its text scrolls, OK stays in view.
  script
      .Then([] { return true; },
            [&main] {
              main.MessageBox(GetFingerIdHelp(kFileContext), "Help on finger id field",
                              MessageIcon::kInformation);
            })
      .Then(
          [] {
            // The cast gives null both when no modal widget is active and when it is something
            // other than a message box, so either case keeps waiting.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr && box->isVisible();
          },
          [] {
            SCOPED_TRACE("help box");
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ExpectInsideTheScreen(*box);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            // The button's corner is mapped into the box because its own coordinates are relative
            // to its parent. All of it must be visible, not just a part.
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
            // Closes the box, so that the exit command in the last step finds the main window
            // alone.
            ok->click();
          })
      .Then([] { return true; }, [&main] { main.RunCommand(kCmdExit); });
  // Must come before ShowModal, which does not return until the main window closes.
  script.Start();
  main.ShowModal();
  // Without this, a main window that closed early would skip the remaining checks and the test
  // would still pass.
  EXPECT_TRUE(script.Finished());
}

}  // namespace
}  // namespace dactyra::test
