#include "forms/database_settings_form.h"

#include <memory>

#include "database/connection_string.h"
#include "database/fingerprint_database.h"
#include "forms/form_controls.h"

namespace dactyra {
namespace {

constexpr int32_t kGap = 8;
constexpr int32_t kClientWidth = 420;
constexpr int32_t kGroupWidth = kClientWidth - 2 * kGap;
constexpr int32_t kGroupTop = 22;
constexpr int32_t kRowHeight = 28;
constexpr int32_t kFieldHeight = 24;
constexpr int32_t kLabelWidth = 84;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kRows = 4;

// In the order of the list.
constexpr const char* kProviders[] = {CFingerprintDatabase::kProvider,
                                      CFingerprintDatabase::kPostgreSqlProvider};

}  // namespace

DatabaseSettings DatabaseSettings::Of(const MainFormSettings& main_form) {
  DatabaseSettings settings;
  settings.provider = main_form.database_provider;
  settings.data_source = main_form.database_file_name;
  settings.create_if_not_exists = main_form.create_database_if_not_exists;
  settings.identify_on_server = main_form.identify_on_server;
  return settings;
}

void DatabaseSettings::StoreIn(MainFormSettings& main_form) const {
  main_form.database_provider = provider;
  main_form.database_file_name = data_source;
  main_form.create_database_if_not_exists = create_if_not_exists;
  main_form.identify_on_server = identify_on_server;
}

bool DatabaseSettings::operator==(const DatabaseSettings& other) const {
  return provider == other.provider && data_source == other.data_source &&
         create_if_not_exists == other.create_if_not_exists &&
         identify_on_server == other.identify_on_server;
}

CDatabaseSettingsForm::CDatabaseSettingsForm(const DatabaseSettings& settings)
    : result_(settings), shown_source_(ConnectionStringWithoutPassword(settings.data_source)) {
  SetText("Database settings");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  CreateControls();
  const bool server = DatabaseProviderOf(settings.provider, settings.data_source) ==
                      CFingerprintDatabase::kPostgreSqlProvider;
  provider_->SetSelected(server ? 1 : 0);
  data_source_->SetText(shown_source_);
  create_->SetChecked(settings.create_if_not_exists);
  on_server_->SetChecked(settings.identify_on_server);
  UpdateDependents();
  SetFocusedControl(data_source_);
}

void CDatabaseSettingsForm::CreateControls() {
  auto* group = AddChild<CGroupBox>(this, "Database", kGap, kGap, kGroupWidth,
                                    kGroupTop + kRows * kRowHeight + 4);
  int32_t row = kGroupTop;
  AddChild<CLabel>(group, "&Provider:", kGap, row + 4, kLabelWidth, kFieldHeight - 6);
  provider_ = AddChild<CComboBox>(group, "", kGap + kLabelWidth, row, 140, kFieldHeight);
  provider_->SetKind(CComboBox::Kind::kDropDownList);
  for (const char* provider : kProviders) provider_->AddItem(provider);
  row += kRowHeight;
  AddChild<CLabel>(group, "&Data source:", kGap, row + 4, kLabelWidth, kFieldHeight - 6);
  data_source_ = AddChild<CEdit>(group, "", kGap + kLabelWidth, row,
                                 kGroupWidth - 2 * kGap - kLabelWidth, kFieldHeight);
  row += kRowHeight;
  create_ = AddChild<CCheckBox>(group, "&Create if it does not exist", kGap, row,
                                kGroupWidth - 2 * kGap, kFieldHeight);
  row += kRowHeight;
  on_server_ = AddChild<CCheckBox>(group, "&Identify on the server (PostgreSQL)", kGap, row,
                                   kGroupWidth - 2 * kGap, kFieldHeight);
  const int32_t y = group->Y() + group->Height() + kGap + 4;
  // Made in the order Tab visits them.
  const int32_t cancel_x = kClientWidth - kGap - kButtonWidth;
  ok_ =
      AddChild<CButton>(this, "OK", cancel_x - kGap - kButtonWidth, y, kButtonWidth, kButtonHeight);
  ok_->SetDefault(true);
  cancel_ = AddChild<CButton>(this, "Cancel", cancel_x, y, kButtonWidth, kButtonHeight);
  cancel_->SetCancel(true);
  cancel_->SetModalResult(kModalResultCancel);
  SetClientSize(kClientWidth, y + kButtonHeight + kGap);
}

bool CDatabaseSettingsForm::ServerChosen() const {
  return provider_->GetSelected() == 1;
}

void CDatabaseSettingsForm::UpdateDependents() {
  // Only a server can identify by itself.
  on_server_->Enable(ServerChosen());
}

bool CDatabaseSettingsForm::StoreControls() {
  const std::string typed = data_source_->GetText();
  if (ServerChosen() && typed.empty()) {
    MessageBox(
        "A PostgreSQL server needs a connection string, for example "
        "postgresql://station@host/gallery",
        "", MessageIcon::kError);
    data_source_->Focus();
    return false;
  }
  result_.provider = ServerChosen() ? CFingerprintDatabase::kPostgreSqlProvider : "";
  if (typed != shown_source_) result_.data_source = typed;
  result_.create_if_not_exists = create_->IsChecked();
  result_.identify_on_server = ServerChosen() && on_server_->IsChecked();
  return true;
}

void CDatabaseSettingsForm::OnCommand(int32_t /*id*/, int32_t code, CControl* control) {
  if (code == kCommandSelectionChanged && control == provider_) {
    UpdateDependents();
  } else if (code == kCommandClicked && control == ok_) {
    if (StoreControls()) EndModal(kModalResultOk);
  }
}

bool EditDatabaseSettings(CForm* owner, DatabaseSettings& settings) {
  auto form = std::make_unique<CDatabaseSettingsForm>(settings);
  if (owner != nullptr) form->SetParent(owner);
  if (form->ShowModal() != kModalResultOk) return false;
  settings = form->Result();
  return true;
}

}  // namespace dactyra
