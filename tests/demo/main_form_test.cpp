// The whole demo through its real main window, offscreen: start-up, enrollment from a file
// list, identification, verification, an image from the stand-in reader, the ROC window, the
// options forms, a file list stopped half-way, and the shutdown with the settings written.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>

#include "app/main_commands.h"
#include "demo/arc_demo_app.h"
#include "demo/main_form.h"
#include "forms/about_form.h"
#include "forms/engine_options_form.h"
#include "forms/file_list_entry_form.h"
#include "forms/options_form.h"
#include "forms/roc_form.h"
#include "scanners/core/runtime_lock.h"
#include "tests/cli/tool_runner.h"
#include "tests/demo/demo_fixture.h"
#include "tests/forms/modal_script.h"
#include "ui/bars.h"
#include "ui/buttons.h"
#include "ui/fingerprint_view.h"
#include "ui/list_view.h"

namespace dactyra::test {
namespace {

// Long enough for every step on a slow, instrumented build.
constexpr int kScenarioMilliseconds = 120000;

bool Idle(CMainForm& form) {
  return !form.Work().Busy();
}

bool LogHas(const CMainForm& form, const std::string& text) {
  return MainLogText(form).find(text) != std::string::npos;
}

std::string RecordsPart(CMainForm& form) {
  return form.StatusBar().GetPartText(0);
}

void Click(CButton& button) {
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    settings_file_ = folder_.File("DactyraDemo.r.settings");
    database_file_ = folder_.File("DactyraDemo.db");
  }

  // Shows the form as the program does, modally, while the script drives it; the form is
  // gone (its settings written) when this returns.
  void RunForm(ModalScript& script) {
    auto form = std::make_unique<CMainForm>(settings_file_);
    form_ = form.get();
    script.Start();
    form->ShowModal();
    EXPECT_TRUE(script.Finished());
    final_main_log_ = MainLogText(*form);
    form.reset();
    form_ = nullptr;
  }

  TempFolder folder_;
  std::string settings_file_;
  std::string database_file_;
  CMainForm* form_ = nullptr;
  std::string final_main_log_;
};

TEST_F(MainFormTest, WholeDemoFromStartToShutdown) {
  WriteSettings(settings_file_, database_file_, true);
  const std::string enroll_list = folder_.File("enroll.arcfl");
  WriteDemoList(enroll_list, "enroll.arcfl");
  const std::string long_list = folder_.File("identify.arcfl");
  WriteDemoList(long_list, "identify.arcfl", 5);

  ModalScript script(kScenarioMilliseconds);
  script
      // Start-up: the version lines, the database created and opened, then the mode.
      .Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
            [&] {
              const auto main_lines = Lines(MainLogText(*form_));
              EXPECT_TRUE(
                  InOrder(main_lines, {"Dactyra Demo    Version 1.2.0.2", "OS: ", "Dactyra",
                                       "Database file not found. Creating",
                                       "Database open complete", "Switching to mode: Enrollment"}))
                  << MainLogText(*form_);
              ASSERT_GT(main_lines.size(), 1u);
              EXPECT_EQ(main_lines[1].rfind("OS: ", 0), 0u);
              EXPECT_TRUE(InOrder(Lines(ScannerLogText(*form_)),
                                  {"Sensiq    Version", "SetMonitor: OK", "1 scanner found",
                                   "Starting capturing from scanner Ethentica: OK"}))
                  << ScannerLogText(*form_);
              EXPECT_EQ(RecordsPart(*form_), "Records in the database: 0");
              EXPECT_EQ(form_->GetText(), "Dactyra Demo - Enrollment");
              EXPECT_EQ(form_->ActivityLabel().GetText(), "Waiting for image(s)");
              form_->RunCommand(kCmdOpenFileList);
            })
      .OnFileDialog(enroll_list)
      // Enrollment of the sixteen shipped impressions.
      .Then([&] { return Idle(*form_) && LogHas(*form_, "File list complete"); },
            [&] {
              EXPECT_EQ(RecordsPart(*form_), "Records in the database: 16");
              form_->RunCommand(kCmdIdentification);
              EXPECT_EQ(form_->GetText(), "Dactyra Demo - Identification");
              // The accelerator of "&Open..".
              QTest::keyClick(form_->Widget(), Qt::Key_O, Qt::ControlModifier);
            })
      .OnFileDialog(DemoImage("101_5.png"))
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) {
        EXPECT_EQ(form.GetText(), "Identify");
        form.FingerIdEdit().SetText("101");
        form.OkButton().Click();
      })
      // Identification: the results list holds the enrolled finger.
      .Then([&] { return Idle(*form_) && form_->ResultsList().ItemCount() > 0; },
            [&] {
              EXPECT_EQ(form_->ResultsList().GetItemText(0, 4), "101");
              EXPECT_TRUE(LogHas(*form_, "Identified finger ID: \"101\""));
              form_->RunCommand(kCmdVerification);
              form_->Work().OpenImageFiles({DemoImage("104_5.png"), DemoImage("104_6.png")});
            })
      // Verification of two impressions of one finger.
      .Then([&] { return Idle(*form_) && LogHas(*form_, "Verification "); },
            [&] {
              EXPECT_TRUE(LogHas(*form_, "Verification succeeded")) << MainLogText(*form_);
              form_->RunCommand(kCmdEnrollment);
              PlaceFinger();
            })
      // An image from the stand-in reader, enrolled.
      .Then([&] { return LogHas(*form_, "Image from scanner: Ethentica") && Idle(*form_); },
            [&] {
              EXPECT_EQ(RecordsPart(*form_), "Records in the database: 17") << MainLogText(*form_);
              EXPECT_TRUE(form_->CommandStateOf(kCmdSave).enabled);
              form_->RunCommand(kCmdCalculateRoc);
            })
      .OnForm<CRocForm>([](CRocForm& form) { form.Close(); })
      // The mode in effect comes back after the ROC calculation.
      .Then([&] { return Idle(*form_) && form_->Work().Mode() == kModeEnrollment; },
            [&] {
              EXPECT_TRUE(LogHas(*form_, "ROC calculation complete")) << MainLogText(*form_);
              form_->RunCommand(kCmdOptions);
            })
      .OnForm<COptionsForm>([](COptionsForm& form) { form.EndModal(kModalResultCancel); })
      .Then([] { return true; }, [&] { form_->RunCommand(kCmdEngineOptions); })
      .OnForm<CArcOptionsForm>([](CArcOptionsForm& form) {
        EXPECT_EQ(form.GetText(), "Dactyra Options");
        form.EndModal(kModalResultCancel);
      })
      // A long identification list, stopped by the main panel's Stop button.
      .Then([] { return true; },
            [&] {
              form_->RunCommand(kCmdIdentification);
              form_->RunCommand(kCmdOpenFileList);
            })
      .OnFileDialog(long_list)
      .Then([&] { return form_->Work().FileListRunning() && form_->StopButton().IsEnabled(); },
            [&] {
              // Everything but Stop, the view commands, Exit, the editor and About waits.
              for (const MainCommand command : AllMainCommands()) {
                const bool always =
                    command == kCmdStop || command == kCmdExit || command == kCmdFileListEditor ||
                    command == kCmdAbout || command == kCmdZoomIn || command == kCmdZoomOut ||
                    command == kCmdZoomOne || command == kCmdShowFeatures ||
                    command == kCmdShowSingularPoints || command == kCmdShowBlockedOrientations;
                EXPECT_EQ(form_->CommandStateOf(command).enabled, always) << command;
              }
              Click(form_->StopButton());
            })
      .Then([&] { return Idle(*form_); },
            [&] {
              EXPECT_TRUE(LogHas(*form_, "File list stopped")) << MainLogText(*form_);
              form_->RunCommand(kCmdExit);
            });
  RunForm(script);

  EXPECT_TRUE(InOrder(Lines(final_main_log_), {"File list stopped", "Database close"}))
      << final_main_log_;
  const std::string saved = ReadText(settings_file_);
  EXPECT_NE(saved.find("Mode=\"Identification\""), std::string::npos) << saved;
}

int RowCount(const std::string& database) {
  sqlite3* connection = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM Fingerprints", -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
      rows = sqlite3_column_int(count, 0);
    }
    sqlite3_finalize(count);
  }
  sqlite3_close(connection);
  return rows;
}

// The dactyra tool beside the running demo, on its database, after a file dialog of the demo
// listed the database's folder: the records of both programs stay.
TEST_F(MainFormTest, AnotherProgramsRecordsSurviveAFileDialogOverTheDatabasesFolder) {
  WriteSettings(settings_file_, database_file_, true);
  const std::string other_list = folder_.File("other.arcfl");
  WriteDemoList(other_list, "enroll.arcfl");
  ToolRun info;
  ToolRun enroll;

  ModalScript script(kScenarioMilliseconds);
  script
      .Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
            [&] { form_->RunCommand(kCmdOpenFileList); })
      .Then([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
              auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
              dialog->setDirectory(QString::fromStdString(folder_.Path()));
              dialog->selectNameFilter(dialog->nameFilters().back());
              // Listed (the settings, the database with its log and index, the list) and drawn,
              // every file's icon and type asked for.
              auto* list = dialog->findChild<QAbstractItemView*>("listView");
              EXPECT_TRUE(QTest::qWaitFor(
                  [&] { return list->model()->rowCount(list->rootIndex()) >= 5; }, 30000));
              for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
                view->grab();
              QTest::qWait(200);
              dialog->reject();
              // A short visit of the other program, the last to leave as far as it can tell ...
              info = RunTool({"db", "info", "--db", database_file_});
              form_->Work().OpenImageFiles({DemoImage("101_1.png")});
            })
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) { form.OkButton().Click(); })
      .Then([&] { return Idle(*form_) && LogHas(*form_, "Adding to the database"); },
            [&] {
              // ... then its enrollment while the demo still has the database open.
              enroll = RunTool({"enroll", "--db", database_file_, other_list, "--yes"});
              form_->RunCommand(kCmdExit);
            });
  RunForm(script);

  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(enroll.status, 0) << enroll.out << enroll.err;
  EXPECT_EQ(RowCount(database_file_), 1 + 16) << final_main_log_;
}

TEST_F(MainFormTest, ScannerLogSaysWhyTheLockFolderCanNotBeUsed) {
  WriteSettings(settings_file_, database_file_, true);
  const std::string link = folder_.File("locks");
  ASSERT_EQ(::symlink(folder_.Path().c_str(), link.c_str()), 0);
  // The reader's own lock folder comes back whatever the test's end.
  struct LockFolderOverride {
    explicit LockFolderOverride(const std::string& folder) {
      scanners::SetRuntimeLockFolder(folder);
    }
    ~LockFolderOverride() { scanners::SetRuntimeLockFolder(ScannerFolderPath() + "/run"); }
  } override_folder(link);
  ModalScript script;
  script.Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
              [&] {
                EXPECT_TRUE(InOrder(
                    Lines(ScannerLogText(*form_)),
                    {"found", "Can not use the lock folder " + link + ": it is a symbolic link"}))
                    << ScannerLogText(*form_);
                form_->RunCommand(kCmdExit);
              });
  RunForm(script);
}

TEST_F(MainFormTest, OfflineStartKeepsWorkingAndSavesTheSettings) {
  WriteSettings(settings_file_, folder_.File("missing/none.db"), false);
  ModalScript script;
  script.Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
              [&] {
                EXPECT_TRUE(LogHas(*form_, "Database file not found. Working offline"))
                    << MainLogText(*form_);
                EXPECT_EQ(RecordsPart(*form_), "Records in the database: 0 (Offline)");
                form_->RunCommand(kCmdShowFeatures);
                EXPECT_FALSE(form_->RightView().ShowFeatures());
                form_->RunCommand(kCmdZoomIn);
                EXPECT_EQ(form_->LeftView().Zoom(), 200);
                form_->RunCommand(kCmdExit);
              });
  RunForm(script);
  const std::string saved = ReadText(settings_file_);
  EXPECT_NE(saved.find("ShowFeatures=\"False\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Mode=\"Enrollment\""), std::string::npos) << saved;
}

TEST_F(MainFormTest, SavingWithoutAnImageDoesNothing) {
  WriteSettings(settings_file_, database_file_, true);
  ModalScript script;
  script.Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
              [&] {
                EXPECT_FALSE(form_->CommandStateOf(kCmdSave).enabled);
                // Even when asked directly, no dialog opens.
                form_->RunCommand(kCmdSave);
                EXPECT_EQ(QApplication::activeModalWidget(), form_->Widget());
                form_->RunCommand(kCmdExit);
              });
  RunForm(script);
}

// Idle, Tab visits the logs and the results (the Stop buttons wait for work); the About form
// shows the program's notice.
TEST_F(MainFormTest, KeyboardAndTheAboutForm) {
  WriteSettings(settings_file_, folder_.File("missing/none.db"), false);
  ModalScript script;
  script
      .Then([&] { return form_->Work().Mode() == kModeEnrollment && Idle(*form_); },
            [&] {
              ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Widget(), 30000));
              form_->SetFocusedControl(&form_->MainLogEdit());
              EXPECT_EQ(TabCycle(*form_),
                        (std::vector<CControl*>{&form_->MainLogEdit(), &form_->ScannerLogEdit(),
                                                &form_->ResultsList()}));
              form_->RunCommand(kCmdAbout);
            })
      .OnForm<CAboutForm>([](CAboutForm& about) {
        bool shown = false;
        for (QLabel* label : about.Widget()->findChildren<QLabel*>()) {
          shown = shown || label->text().toStdString() == CArcDemoApp::kLegalNotice;
        }
        EXPECT_TRUE(shown);
        about.Close();
      })
      .Then([] { return true; }, [&] { form_->RunCommand(kCmdExit); });
  RunForm(script);
  EXPECT_NE(std::string(CArcDemoApp::kLegalNotice).find("MIT License"), std::string::npos);
}

}  // namespace
}  // namespace dactyra::test
