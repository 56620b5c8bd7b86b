#include "forms/database_settings_form.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "tests/forms/modal_script.h"

namespace dactyra {
namespace {

using test::ModalScript;

// Chooses a provider as the user does, so that the form hears of it.
void ChooseProvider(CComboBox& box, int index) {
  auto* widget = static_cast<QComboBox*>(box.Widget());
  widget->setCurrentIndex(index);
  emit widget->activated(index);
}

DatabaseSettings ServerSettings() {
  DatabaseSettings settings;
  settings.provider = "PostgreSQL";
  settings.data_source = "postgresql://station:secret@db/gallery";
  settings.identify_on_server = true;
  return settings;
}

TEST(DatabaseSettingsForm, ShowsAServerWithoutItsPasswordAndKeepsIt) {
  DatabaseSettings settings = ServerSettings();
  ModalScript script;
  script.OnForm<CDatabaseSettingsForm>([](CDatabaseSettingsForm& form) {
    EXPECT_EQ(form.DataSourceEdit().GetText(), "postgresql://station@db/gallery");
    EXPECT_EQ(form.ProviderBox().GetSelected(), 1);
    EXPECT_TRUE(form.OnServerBox().IsEnabled());
    form.OkButton().Click();
  });
  script.Start();
  ASSERT_TRUE(EditDatabaseSettings(nullptr, settings));
  // Unchanged: the connection keeps what was typed in this session.
  EXPECT_EQ(settings, ServerSettings());
}

TEST(DatabaseSettingsForm, AFileCanNotIdentifyOnAServer) {
  DatabaseSettings settings = ServerSettings();
  ModalScript script;
  script.OnForm<CDatabaseSettingsForm>([](CDatabaseSettingsForm& form) {
    ChooseProvider(form.ProviderBox(), 0);
    EXPECT_FALSE(form.OnServerBox().IsEnabled());
    form.DataSourceEdit().SetText("/srv/gallery.db");
    form.OkButton().Click();
  });
  script.Start();
  ASSERT_TRUE(EditDatabaseSettings(nullptr, settings));
  EXPECT_EQ(settings.provider, "");
  EXPECT_EQ(settings.data_source, "/srv/gallery.db");
  EXPECT_FALSE(settings.identify_on_server);
}

TEST(DatabaseSettingsForm, AServerNeedsAConnectionString) {
  DatabaseSettings settings;
  ModalScript script;
  script
      .OnForm<CDatabaseSettingsForm>([](CDatabaseSettingsForm& form) {
        ChooseProvider(form.ProviderBox(), 1);
        form.DataSourceEdit().SetText("");
        form.OkButton().Click();
      })
      .OnBox(QMessageBox::Ok)
      .OnForm<CDatabaseSettingsForm>([](CDatabaseSettingsForm& form) {
        EXPECT_EQ(form.FocusedControl(), &form.DataSourceEdit());
        form.CancelButton().Click();
      });
  script.Start();
  EXPECT_FALSE(EditDatabaseSettings(nullptr, settings));
  ASSERT_EQ(script.box_texts.size(), 1u);
  EXPECT_NE(script.box_texts[0].find("needs a connection string"), std::string::npos);
  EXPECT_EQ(settings, DatabaseSettings());
}

}  // namespace
}  // namespace dactyra
