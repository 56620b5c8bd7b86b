#include "forms/engine_options_form.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "dactyra/engine.h"
#include "tests/forms/modal_script.h"
#include "ui/radio_button.h"

namespace dactyra {
namespace {

using test::ModalScript;

const EngineOptions kDefaults;  // the engine's defaults: 0, 1, 48, 256, 120, 60, 120

EngineOptions SomeRecord() {
  EngineOptions record;
  record.mode = 600;
  record.returned_image = 2;
  record.matching_threshold = 36;
  record.matching_speed = 0;
  record.maximal_rotation = 60;
  record.generalization_threshold = 24;
  record.gen_maximal_rotation = 30;
  return record;
}

TEST(EngineOptionsForm, TypedRateBecomesTheThreshold) {
  struct Case {
    const char* typed;
    int32_t threshold;
  } const cases[] = {{"0.05%", 40}, {"0.5", 28}, {"1 %", 24}, {"200%", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EngineOptions record = SomeRecord();
    ModalScript script;
    script.OnForm<CArcOptionsForm>([&](CArcOptionsForm& form) {
      form.MatchingFarBox().SetText(c.typed);
      form.OkButton().Click();
    });
    script.Start();
    EXPECT_TRUE(EditEngineOptions(nullptr, record, kDefaults));
    EXPECT_EQ(record.matching_threshold, c.threshold);
    EXPECT_EQ(record.generalization_threshold, 24);
  }
}

TEST(EngineOptionsForm, OkWithoutChangesGivesTheRecordBack) {
  // The shown texts ("0.1%", "90°") read back as the values they show; a mode the list
  // does not offer stays.
  for (int32_t mode : {600, 1}) {
    EngineOptions record = SomeRecord();
    record.mode = mode;
    const EngineOptions before = record;
    ModalScript script;
    script.OnForm<CArcOptionsForm>([&](CArcOptionsForm& form) {
      EXPECT_EQ(form.ModeBox().GetSelected(), mode == 600 ? 2 : -1);
      EXPECT_EQ(form.MatchingRotationEdit().GetText(), "90\xC2\xB0");
      EXPECT_TRUE(form.LowSpeedButton().IsChecked());
      form.OkButton().Click();
    });
    script.Start();
    EXPECT_TRUE(EditEngineOptions(nullptr, record, kDefaults));
    EXPECT_EQ(record, before) << mode;
  }
}

TEST(EngineOptionsForm, BadFieldIsRefusedInOrderWithTheFocusOnIt) {
  const std::string kRange = "Maximal rotation have to be in range from 0\xC2\xB0 to 180\xC2\xB0";
  struct Case {
    const char* generalization_rate;
    const char* matching_rotation;
    std::string message;
    bool generalization_at_fault;
  } const cases[] = {
      {"0.1%", "181", kRange, false},
      {"0.1%", "-1", kRange, false},
      {"abc", "181", "Can not convert string to float", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matching_rotation);
    EngineOptions record = SomeRecord();
    ModalScript script;
    script
        .OnForm<CArcOptionsForm>([&](CArcOptionsForm& form) {
          form.GeneralizationFarBox().SetText(c.generalization_rate);
          form.MatchingRotationEdit().SetText(c.matching_rotation);
          form.OkButton().Click();
        })
        .OnBox(QMessageBox::Ok)
        .OnForm<CArcOptionsForm>([&](CArcOptionsForm& form) {
          CControl* expected = c.generalization_at_fault
                                   ? static_cast<CControl*>(&form.GeneralizationFarBox())
                                   : &form.MatchingRotationEdit();
          EXPECT_EQ(form.FocusedControl(), expected);
          // Fixed, the same OK closes the dialog: 180 degrees is the largest rotation.
          form.GeneralizationFarBox().SetText("0.1%");
          form.MatchingRotationEdit().SetText("180");
          form.OkButton().Click();
        });
    script.Start();
    EXPECT_TRUE(EditEngineOptions(nullptr, record, kDefaults));
    ASSERT_EQ(script.box_texts.size(), 1u);
    EXPECT_EQ(script.box_texts[0], c.message);
    EXPECT_EQ(script.box_captions[0], "DactyraDemo");
    EXPECT_EQ(record.maximal_rotation, 120);
  }
}

// An item picked as the user picks it: the list's widget shows it and tells the form.
void Choose(CComboBox& box, int index) {
  auto* widget = qobject_cast<QComboBox*>(box.Widget());
  ASSERT_NE(widget, nullptr);
  widget->setCurrentIndex(index);
  emit widget->activated(index);
}

TEST(EngineOptionsForm, ProfileIsChosenAndTheSpeedOnlyServesTheStandardOne) {
  struct Case {
    const char* what;
    int32_t shown;   // the record's profile
    int32_t chosen;  // the item picked, -1: none
    int32_t stored;
  } const cases[] = {
      {"kept", DACTYRA_PROFILE_ACCURATE, -1, DACTYRA_PROFILE_ACCURATE},
      {"accurate chosen", DACTYRA_PROFILE_STANDARD, 1, DACTYRA_PROFILE_ACCURATE},
      {"standard chosen", DACTYRA_PROFILE_ACCURATE, 0, DACTYRA_PROFILE_STANDARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineOptions record = SomeRecord();
    record.matching_profile = c.shown;
    ModalScript script;
    script.OnForm<CArcOptionsForm>([&](CArcOptionsForm& form) {
      EXPECT_EQ(form.ProfileBox().GetSelected(), c.shown);
      EXPECT_EQ(form.LowSpeedButton().IsEnabled(), c.shown == DACTYRA_PROFILE_STANDARD);
      if (c.chosen >= 0) Choose(form.ProfileBox(), c.chosen);
      EXPECT_EQ(form.HighSpeedButton().IsEnabled(), c.stored == DACTYRA_PROFILE_STANDARD);
      form.OkButton().Click();
    });
    script.Start();
    EXPECT_TRUE(EditEngineOptions(nullptr, record, kDefaults));
    EXPECT_EQ(record.matching_profile, c.stored);
    EXPECT_EQ(record.matching_speed, 0) << "the speed chosen stays, greyed out or not";
  }
}

TEST(EngineOptionsForm, DefaultThenCancelLeavesTheRecord) {
  EngineOptions record = SomeRecord();
  const EngineOptions before = record;
  ModalScript script;
  script.OnForm<CArcOptionsForm>([](CArcOptionsForm& form) {
    form.DefaultButton().Click();
    EXPECT_EQ(form.MatchingFarBox().GetText(), "0.01%");
    EXPECT_EQ(form.GeneralizationFarBox().GetText(), "0.001%");
    EXPECT_TRUE(form.HighSpeedButton().IsChecked());
    EXPECT_FALSE(form.LowSpeedButton().IsChecked());
    EXPECT_EQ(form.ModeBox().GetSelected(), 0);
    form.CancelButton().Click();
  });
  script.Start();
  EXPECT_FALSE(EditEngineOptions(nullptr, record, kDefaults));
  EXPECT_EQ(record, before);
}

TEST(EngineOptionsForm, DefaultThenOkTakesTheDefaults) {
  EngineOptions record = SomeRecord();
  ModalScript script;
  script.OnForm<CArcOptionsForm>([](CArcOptionsForm& form) {
    form.DefaultButton().Click();
    form.OkButton().Click();
  });
  script.Start();
  EXPECT_TRUE(EditEngineOptions(nullptr, record, kDefaults));
  EXPECT_EQ(record, kDefaults);
}

}  // namespace
}  // namespace dactyra
