// Every form from the keyboard: Tab visits the controls in the order they were made, and a
// label's mnemonic (Alt with its underlined letter) gives the focus to the control it names,
// with an edit's text selected so that typing replaces it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms/about_form.h"
#include "forms/database_settings_form.h"
#include "forms/engine_options_form.h"
#include "forms/file_list_entry_form.h"
#include "forms/file_list_form.h"
#include "forms/options_form.h"
#include "tests/forms/modal_script.h"
#include "ui/input_form.h"
#include "ui/radio_button.h"

namespace dactyra {
namespace {

using test::ModalScript;
using test::TabCycle;

// A mnemonic pressed from the control focused at the start, and where the focus is then
// (null: it stays where it was).
struct Mnemonic {
  char letter;
  CControl* focused;
};

// What a form must do: its Tab stops in creation order, and its labels' mnemonics.
struct Keys {
  std::vector<CControl*> tab_order;
  std::vector<Mnemonic> mnemonics;
};

// The order as Tab would give it from a control in it.
std::vector<CControl*> From(std::vector<CControl*> order, CControl* start) {
  const auto at = std::find(order.begin(), order.end(), start);
  if (at != order.end()) std::rotate(order.begin(), at, order.end());
  return order;
}

void CheckKeys(CForm& form, const Keys& keys) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget(), 30000));
  CControl* start = form.FocusedControl();
  ASSERT_NE(start, nullptr) << "a control has the focus when the form opens";
  EXPECT_EQ(TabCycle(form), From(keys.tab_order, start));
  for (const Mnemonic& m : keys.mnemonics) {
    SCOPED_TRACE(std::string("Alt+") + m.letter);
    form.SetFocusedControl(start);
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Qt::Key_A + (m.letter - 'A')),
                    Qt::AltModifier);
    CControl* expected = m.focused != nullptr ? m.focused : start;
    EXPECT_EQ(form.FocusedControl(), expected);
    if (auto* line = qobject_cast<QLineEdit*>(expected->Widget());
        line != nullptr && m.focused != nullptr && m.focused != start) {
      EXPECT_EQ(line->selectedText(), line->text()) << "typing replaces the text";
    }
  }
}

// Opens a form with `open` (modal, returns when it closes); once it is up, checks its keys
// and cancels it.
template <typename Form>
void CheckForm(const std::function<void()>& open, const std::function<Keys(Form&)>& keys) {
  ModalScript script;
  script.OnForm<Form>([&keys](Form& form) {
    CheckKeys(form, keys(form));
    form.EndModal(kModalResultCancel);
  });
  script.Start();
  open();
  EXPECT_TRUE(script.Finished());
}

TEST(FormKeys, EntryForm) {
  struct Case {
    const char* name;
    uint32_t options;
    std::function<Keys(CFileListEntryForm&)> keys;
  } const cases[] = {
      {"one file: every box", kEntryModeEnroll,
       [](CFileListEntryForm& f) {
         return Keys{{&f.NameEdit(), &f.ResolutionEdit(), &f.FingerIdEdit(), &f.OkButton(),
                      &f.CancelButton(), &f.DefaultButton(), &f.HelpButton()},
                     {{'F', &f.NameEdit()}, {'R', &f.ResolutionEdit()}, {'I', &f.FingerIdEdit()}}};
       }},
      {"several files: the name box is shut, its label goes on to the next box",
       kEntryModeEdit | kEntrySeveral,
       [](CFileListEntryForm& f) {
         return Keys{
             {&f.ResolutionEdit(), &f.FingerIdEdit(), &f.OkButton(), &f.CancelButton(),
              &f.DefaultButton(), &f.HelpButton()},
             {{'F', &f.ResolutionEdit()}, {'R', &f.ResolutionEdit()}, {'I', &f.FingerIdEdit()}}};
       }},
      {"a scanner: no resolution row", kEntryModeIdentify | kEntryScannerSource,
       [](CFileListEntryForm& f) {
         return Keys{{&f.FingerIdEdit(), &f.OkButton(), &f.CancelButton(), &f.DefaultButton(),
                      &f.HelpButton()},
                     {{'S', &f.FingerIdEdit()}, {'R', nullptr}, {'I', &f.FingerIdEdit()}}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t options = c.options;
    std::string name = "/scans/7_3.tif";
    int32_t resolution = 500;
    std::string finger_id = "$(NameNoExt)";
    CheckForm<CFileListEntryForm>([&] { EditEntry(nullptr, options, name, resolution, finger_id); },
                                  c.keys);
  }
}

TEST(FormKeys, OptionsForm) {
  DemoOptions without_g;
  without_g.identification.use_g = false;
  struct Case {
    const char* name;
    DemoOptions options;
    bool percent_enabled;
  } const cases[] = {
      {"defaults: every control", DemoOptions(), true},
      {"without G: the percent row is shut, its mnemonic does nothing", without_g, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoOptions options = c.options;
    CheckForm<COptionsForm>(
        [&] { EditOptions(nullptr, options); },
        [&c](COptionsForm& f) {
          Keys keys;
          keys.tab_order = {&f.LowQualityBox(),
                            &f.ResolutionEdit(),
                            &f.FileFingerIdEdit(),
                            &f.FileFingerIdButton(),
                            &f.FilePromptBox(),
                            &f.ScannerFingerIdEdit(),
                            &f.ScannerFingerIdButton(),
                            &f.ScannerPromptBox(),
                            &f.MinimalCountBox(),
                            &f.MinimalCountEdit(),
                            &f.DuplicatesBox(),
                            &f.WarnBox(),
                            &f.EmptyDatabaseBox(),
                            &f.UseGBox(),
                            &f.PercentEdit(),
                            &f.MatchAllBox(),
                            &f.ShowAllBox(),
                            &f.RocModeBox(),
                            &f.OkButton(),
                            &f.CancelButton(),
                            &f.DefaultButton()};
          if (!c.percent_enabled) {
            keys.tab_order.erase(
                std::find(keys.tab_order.begin(), keys.tab_order.end(), &f.PercentEdit()));
          }
          keys.mnemonics = {{'O', c.percent_enabled ? &f.PercentEdit() : nullptr},
                            {'M', &f.RocModeBox()}};
          return keys;
        });
  }
}

TEST(FormKeys, EngineOptionsForm) {
  EngineOptions options;
  CheckForm<CArcOptionsForm>(
      [&] { EditEngineOptions(nullptr, options, EngineOptions()); },
      [](CArcOptionsForm& f) {
        // The default speed is High: its group is entered at the checked button.
        return Keys{
            {&f.ModeBox(), &f.ProfileBox(), &f.ReturnedImageBox(), &f.GeneralizationFarBox(),
             &f.GeneralizationRotationEdit(), &f.MatchingFarBox(), &f.LowSpeedButton(),
             &f.HighSpeedButton(), &f.MatchingRotationEdit(), &f.OkButton(), &f.CancelButton(),
             &f.DefaultButton()},
            {{'M', &f.ModeBox()},
             {'P', &f.ProfileBox()},
             {'T', &f.ReturnedImageBox()},
             {'A', &f.GeneralizationFarBox()},
             {'L', &f.GeneralizationRotationEdit()},
             {'F', &f.MatchingFarBox()},
             {'S', &f.HighSpeedButton()},
             {'R', &f.MatchingRotationEdit()}}};
      });
}

TEST(FormKeys, DatabaseSettingsForm) {
  DatabaseSettings server;
  server.provider = "PostgreSQL";
  server.data_source = "postgresql://station@host/gallery";
  struct Case {
    const char* name;
    DatabaseSettings settings;
    bool on_server_enabled;
  } const cases[] = {
      {"a file: no identification on a server", DatabaseSettings(), false},
      {"a server", server, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseSettings settings = c.settings;
    CheckForm<CDatabaseSettingsForm>([&] { EditDatabaseSettings(nullptr, settings); },
                                     [&c](CDatabaseSettingsForm& f) {
                                       Keys keys{
                                           {&f.ProviderBox(), &f.DataSourceEdit(), &f.CreateBox(),
                                            &f.OnServerBox(), &f.OkButton(), &f.CancelButton()},
                                           {{'P', &f.ProviderBox()}, {'D', &f.DataSourceEdit()}}};
                                       if (!c.on_server_enabled)
                                         keys.tab_order.erase(keys.tab_order.begin() + 3);
                                       return keys;
                                     });
  }
}

// Forms without labels to press: their Tab stops alone.
TEST(FormKeys, FormsWithoutMnemonics) {
  CheckForm<CInputForm>(
      [] {
        std::string value = "12";
        InputText(nullptr, "Go to", "Entry number:", value);
      },
      [](CInputForm& f) {
        return Keys{{&f.Edit(), &f.OkButton(), &f.CancelButton()}, {}};
      });
  CheckForm<CFileListForm>([] { ShowFileListEditor(nullptr); },
                           [](CFileListForm& f) {
                             return Keys{{&f.ListView()}, {}};
                           });
  CheckForm<CAboutForm>([] { ShowAboutForm(nullptr, ComponentIdentity{}); },
                        [](CAboutForm& f) {
                          return Keys{{f.FocusedControl()}, {}};
                        });
}

}  // namespace
}  // namespace dactyra
