#include "forms/file_list_entry_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "tests/forms/modal_script.h"

namespace dactyra {
namespace {

using test::ModalScript;

// Types into an edit as the user does, so that the form hears of each change.
void Type(CEdit& edit, const std::string& text) {
  auto* line = static_cast<QLineEdit*>(edit.Widget());
  line->selectAll();
  line->del();
  QTest::keyClicks(line, QString::fromStdString(text));
}

TEST(FileListEntryForm, PreviewFollowsTheTypedTextAndName) {
  uint32_t options = kEntryModeNew;
  std::string name = "/scans/7_3.tif";
  int32_t resolution = 500;
  std::string finger_id = "$(NameNoExt)";
  ModalScript script;
  script.OnForm<CFileListEntryForm>([](CFileListEntryForm& form) {
    EXPECT_EQ(form.GetText(), "New entry");
    EXPECT_EQ(form.FocusedControl(), &form.NameEdit());
    EXPECT_EQ(form.PreviewLabel().GetText(), "7_3");
    Type(form.FingerIdEdit(), "$(Nam");
    EXPECT_EQ(form.PreviewLabel().GetText(),
              "Error: Opening bracket without closing bracket after macro");
    Type(form.FingerIdEdit(), "$(Left(NameNoExt, 1))");
    Type(form.NameEdit(), "/scans/9_1.tif");
    EXPECT_EQ(form.PreviewLabel().GetText(), "9");
    form.OkButton().Click();
  });
  script.Start();
  EXPECT_TRUE(EditEntry(nullptr, options, name, resolution, finger_id));
  EXPECT_EQ(name, "/scans/9_1.tif");
  EXPECT_EQ(finger_id, "$(Left(NameNoExt, 1))");
}

TEST(FileListEntryForm, BadInputIsRefusedWithTheFocusOnItsBox) {
  struct Case {
    const char* name;
    const char* resolution;
    const char* finger_id;
    const char* message;
  } const cases[] = {
      {"", "500", "x", "Please specify file name"},
      {"a.tif", "", "x", "Please specify resolution"},
      {"a.tif", "0", "x", "Resolution have to be greater than zero"},
      {"a.tif", "25x", "x", "Resolution have to be an integer value"},
      {"a.tif", "500", "$(Nam",
       "Error processing finger id:\nOpening bracket without closing bracket after macro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    uint32_t options = kEntryModeNew;
    std::string name = "a.tif";
    int32_t resolution = 500;
    std::string finger_id = "x";
    ModalScript script;
    CControl* at_fault = nullptr;
    script
        .OnForm<CFileListEntryForm>([&](CFileListEntryForm& form) {
          form.NameEdit().SetText(c.name);
          form.ResolutionEdit().SetText(c.resolution);
          form.FingerIdEdit().SetText(c.finger_id);
          at_fault = c.name[0] == '\0'       ? &form.NameEdit()
                     : c.finger_id[0] == '$' ? static_cast<CControl*>(&form.FingerIdEdit())
                                             : &form.ResolutionEdit();
          form.OkButton().Click();
        })
        .OnBox(QMessageBox::Ok)
        .OnForm<CFileListEntryForm>([&](CFileListEntryForm& form) {
          EXPECT_EQ(form.FocusedControl(), at_fault);
          form.CancelButton().Click();
        });
    script.Start();
    EXPECT_FALSE(EditEntry(nullptr, options, name, resolution, finger_id));
    ASSERT_EQ(script.box_texts.size(), 1u);
    EXPECT_EQ(script.box_texts[0], c.message);
    EXPECT_EQ(resolution, 500);
  }
}

TEST(FileListEntryForm, KeptValuesStartEmptyAndStayKeptWhenLeftEmpty) {
  struct Case {
    const char* typed_resolution;
    const char* typed_finger_id;
    uint32_t keep_after;
    int32_t resolution_after;
    const char* finger_id_after;
  } const cases[] = {
      {"", "", kEntryKeepResolution | kEntryKeepFingerId, 500, "old"},
      {"300", "", kEntryKeepFingerId, 300, "old"},
      {"", "$(Name)", kEntryKeepResolution, 500, "$(Name)"},
  };
  for (const Case& c : cases) {
    uint32_t options = kEntryModeEdit | kEntrySeveral | kEntryKeepResolution | kEntryKeepFingerId;
    std::string name = "/d/1_1.tif";
    int32_t resolution = 500;
    std::string finger_id = "old";
    ModalScript script;
    script.OnForm<CFileListEntryForm>([&](CFileListEntryForm& form) {
      EXPECT_EQ(form.GetText(), "Edit entries");
      EXPECT_FALSE(form.NameEdit().IsEnabled());
      EXPECT_EQ(form.NameEdit().GetText(), "/d/1_1.tif ...");
      EXPECT_EQ(form.FocusedControl(), &form.FingerIdEdit());
      EXPECT_EQ(form.ResolutionEdit().GetText(), "");
      EXPECT_EQ(form.FingerIdEdit().GetText(), "");
      form.ResolutionEdit().SetText(c.typed_resolution);
      form.FingerIdEdit().SetText(c.typed_finger_id);
      form.OkButton().Click();
    });
    script.Start();
    ASSERT_TRUE(EditEntry(nullptr, options, name, resolution, finger_id));
    EXPECT_EQ(options & (kEntryKeepResolution | kEntryKeepFingerId), c.keep_after);
    EXPECT_EQ(resolution, c.resolution_after);
    EXPECT_EQ(finger_id, c.finger_id_after);
  }
}

TEST(FileListEntryForm, DefaultAndHelpForAScanner) {
  uint32_t options = kEntryModeNew | kEntrySeveral | kEntryScannerSource;
  std::string name = "Name\\ID";
  int32_t resolution = -1;
  std::string finger_id = "mine";
  ModalScript script;
  script
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) {
        EXPECT_FALSE(form.ResolutionEdit().IsVisible());
        form.DefaultButton().Click();
        EXPECT_EQ(form.FingerIdEdit().GetText(), "$(Name) $(Date) $(Time)");
        // The help key does what the Help button does.
        form.Widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
        QTest::keyClick(form.FingerIdEdit().Widget(), Qt::Key_F1);
      })
      .OnBox(QMessageBox::Ok)
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) { form.OkButton().Click(); });
  script.Start();
  EXPECT_TRUE(EditEntry(nullptr, options, name, resolution, finger_id));
  ASSERT_EQ(script.box_captions.size(), 1u);
  EXPECT_EQ(script.box_captions[0], "Help on finger id field");
  EXPECT_EQ(script.box_texts[0], GetFingerIdHelp(kScannerContext));
  EXPECT_EQ(finger_id, "$(Name) $(Date) $(Time)");
  EXPECT_EQ(resolution, -1);
}

}  // namespace
}  // namespace dactyra
