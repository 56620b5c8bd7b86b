#include "forms/options_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "forms/file_list_entry_form.h"
#include "tests/forms/modal_script.h"

namespace dactyra {
namespace {

using test::ModalScript;

// Clicks a check box as the user does, so that the form hears of it.
void ClickBox(CCheckBox& box) {
  static_cast<QAbstractButton*>(box.Widget())->click();
}

DemoOptions SomeOptions() {
  DemoOptions options;
  options.images_from_file.resolution = 569;
  options.identification.database_percent = 40;
  options.enrollment.minimal_minutia_count = 12;
  options.roc_calculation.mode = kRocHalf;
  return options;
}

TEST(OptionsForm, CheckBoxesEnableTheirDependents) {
  DemoOptions options = SomeOptions();
  ModalScript script;
  script.OnForm<COptionsForm>([](COptionsForm& form) {
    struct Dependency {
      CCheckBox& box;
      CControl& dependent;
    } const dependencies[] = {
        {form.MinimalCountBox(), form.MinimalCountEdit()},
        {form.DuplicatesBox(), form.WarnBox()},
        {form.UseGBox(), form.PercentEdit()},
        {form.UseGBox(), form.PercentLabel()},
    };
    for (const Dependency& d : dependencies) {
      EXPECT_TRUE(d.dependent.IsEnabled());
      ClickBox(d.box);
      EXPECT_FALSE(d.dependent.IsEnabled());
      ClickBox(d.box);
      EXPECT_TRUE(d.dependent.IsEnabled());
    }
    form.CancelButton().Click();
  });
  script.Start();
  EXPECT_FALSE(EditOptions(nullptr, options));
}

TEST(OptionsForm, ValuesOfUncheckedOptionsAreNeitherCheckedNorStored) {
  DemoOptions options = SomeOptions();
  ModalScript script;
  script.OnForm<COptionsForm>([](COptionsForm& form) {
    ClickBox(form.UseGBox());
    form.PercentEdit().SetText("500");
    ClickBox(form.MinimalCountBox());
    form.MinimalCountEdit().SetText("-1");
    form.RocModeBox().SetSelected(0);
    form.OkButton().Click();
  });
  script.Start();
  EXPECT_TRUE(EditOptions(nullptr, options));
  EXPECT_FALSE(options.identification.use_g);
  EXPECT_EQ(options.identification.database_percent, 40);
  EXPECT_FALSE(options.enrollment.check_minimal_minutia_count);
  EXPECT_EQ(options.enrollment.minimal_minutia_count, 12);
  EXPECT_EQ(options.roc_calculation.mode, kRocMinimal);
  EXPECT_EQ(options.images_from_file.resolution, 569);
}

TEST(OptionsForm, BadNumberKeepsTheFormOpenWithTheFocusOnIt) {
  struct Case {
    const char* minimal_count;
    const char* percent;
    const char* message;
    bool count_at_fault;
  } const cases[] = {
      {"-1", "50", "Minimal minutia count have to be not less than zero", true},
      {"x", "50", "Minimal minutia count have to be not less than zero", true},
      {"5", "101", "Database percent have to be in range from 0 to 100", false},
      {"5", "-1", "Database percent have to be in range from 0 to 100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DemoOptions options = SomeOptions();
    const DemoOptions before = options;
    ModalScript script;
    script
        .OnForm<COptionsForm>([&](COptionsForm& form) {
          form.MinimalCountEdit().SetText(c.minimal_count);
          form.PercentEdit().SetText(c.percent);
          form.OkButton().Click();
        })
        .OnBox(QMessageBox::Ok)
        .OnForm<COptionsForm>([&](COptionsForm& form) {
          EXPECT_EQ(form.FocusedControl(),
                    c.count_at_fault ? &form.MinimalCountEdit() : &form.PercentEdit());
          form.CancelButton().Click();
        });
    script.Start();
    EXPECT_FALSE(EditOptions(nullptr, options));
    ASSERT_EQ(script.box_texts.size(), 1u);
    EXPECT_EQ(script.box_texts[0], c.message);
    EXPECT_EQ(options.identification.database_percent, before.identification.database_percent);
  }
}

TEST(OptionsForm, DefaultThenCancelLeavesTheOptions) {
  DemoOptions options = SomeOptions();
  ModalScript script;
  script.OnForm<COptionsForm>([](COptionsForm& form) {
    form.DefaultButton().Click();
    EXPECT_EQ(form.ResolutionEdit().GetText(), "250");
    EXPECT_EQ(form.RocModeBox().GetSelected(), 2);
    form.CancelButton().Click();
  });
  script.Start();
  EXPECT_FALSE(EditOptions(nullptr, options));
  EXPECT_EQ(options.images_from_file.resolution, 569);
  EXPECT_EQ(options.roc_calculation.mode, kRocHalf);
}

TEST(OptionsForm, FileFingerIdIsEditedOnTheExamplePath) {
  DemoOptions options = SomeOptions();
  ModalScript script;
  script.OnForm<COptionsForm>([](COptionsForm& form) { form.FileFingerIdButton().Click(); })
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& entry) {
        EXPECT_EQ(entry.GetText(), "New entries");
        EXPECT_EQ(entry.NameEdit().GetText(), std::string(kExampleImagePath) + " ...");
        EXPECT_EQ(entry.ResolutionEdit().GetText(), "569");
        EXPECT_EQ(entry.PreviewLabel().GetText(), "filename");
        entry.FingerIdEdit().SetText("$(Left(NameNoExt, 4))");
        entry.ResolutionEdit().SetText("1000");
        entry.OkButton().Click();
      })
      .OnForm<COptionsForm>([](COptionsForm& form) {
        EXPECT_EQ(form.FileFingerIdEdit().GetText(), "$(Left(NameNoExt, 4))");
        EXPECT_EQ(form.ResolutionEdit().GetText(), "1000");
        form.OkButton().Click();
      });
  script.Start();
  EXPECT_TRUE(EditOptions(nullptr, options));
  EXPECT_EQ(options.images_from_file.finger_id, "$(Left(NameNoExt, 4))");
  EXPECT_EQ(options.images_from_file.resolution, 1000);
}

}  // namespace
}  // namespace dactyra
