// The database settings form: where the records live (an SQLite file or a PostgreSQL
// server), whether a missing one is created, and whether identification runs on the server.
// Edited on a copy, written back only on OK.
#pragma once

#include <string>

#include "app/settings.h"
#include "ui/buttons.h"
#include "ui/combo_box.h"
#include "ui/edits.h"
#include "ui/form.h"
#include "ui/static_controls.h"

namespace dactyra {

// The database part of the main window's settings.
struct DatabaseSettings {
  std::string provider;  // "SQLite" or "PostgreSQL"; empty: by the data source
  std::string data_source;
  bool create_if_not_exists = true;
  bool identify_on_server = false;

  static DatabaseSettings Of(const MainFormSettings& main_form);
  void StoreIn(MainFormSettings& main_form) const;
  bool operator==(const DatabaseSettings& other) const;
  bool operator!=(const DatabaseSettings& other) const { return !(*this == other); }
};

class CDatabaseSettingsForm : public CForm {
 public:
  explicit CDatabaseSettingsForm(const DatabaseSettings& settings);

  // Valid after the form closed with OK.
  const DatabaseSettings& Result() const { return result_; }

  CComboBox& ProviderBox() { return *provider_; }
  CEdit& DataSourceEdit() { return *data_source_; }
  CCheckBox& CreateBox() { return *create_; }
  CCheckBox& OnServerBox() { return *on_server_; }
  CButton& OkButton() { return *ok_; }
  CButton& CancelButton() { return *cancel_; }

 protected:
  void OnCommand(int32_t id, int32_t code, CControl* control) override;

 private:
  void CreateControls();
  void UpdateDependents();
  bool StoreControls();
  bool ServerChosen() const;

  DatabaseSettings result_;
  // What the edit showed when the form opened: the data source without its password. An
  // unchanged edit keeps the data source as it was (a password typed in this session stays
  // for the connection, never for the file).
  std::string shown_source_;
  CComboBox* provider_ = nullptr;
  CEdit* data_source_ = nullptr;
  CCheckBox* create_ = nullptr;
  CCheckBox* on_server_ = nullptr;
  CButton* ok_ = nullptr;
  CButton* cancel_ = nullptr;
};

// Shows the form over owner; on OK the settings take the controls' values and the result is
// true.
bool EditDatabaseSettings(CForm* owner, DatabaseSettings& settings);

}  // namespace dactyra
