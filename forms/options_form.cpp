#include "forms/options_form.h"

#include <memory>

#include "base/exception.h"
#include "base/text.h"
#include "forms/file_list_entry_form.h"
#include "forms/form_controls.h"

namespace dactyra {
namespace {

// Pixels: groups span the form; rows inside them kRowHeight apart below the title.
constexpr int32_t kGap = 8;
constexpr int32_t kClientWidth = 340;
constexpr int32_t kGroupWidth = kClientWidth - 2 * kGap;
constexpr int32_t kGroupTop = 22;
constexpr int32_t kRowHeight = 28;
constexpr int32_t kFieldHeight = 24;
constexpr int32_t kIndent = 16;
constexpr int32_t kLabelWidth = 72;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;

constexpr const char* kRocModes[] = {"Minimal", "Half", "Full"};

}  // namespace

COptionsForm::COptionsForm(const DemoOptions& options) : result_(options) {
  SetText("Options");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  CreateControls();
  LoadControls(options);
  SetFocusedControl(low_quality_);
}

namespace {

CLabel* AddLabel(CControl* parent, const std::string& text, int32_t x, int32_t y, int32_t width) {
  return AddChild<CLabel>(parent, text, x, y + 4, width, kFieldHeight - 6);
}

CCheckBox* AddCheckBox(CControl* parent, const std::string& text, int32_t x, int32_t y) {
  return AddChild<CCheckBox>(parent, text, x, y, kGroupWidth - x - kGap, kFieldHeight);
}

CGroupBox* AddGroup(CControl* parent, const std::string& text, int32_t y, int32_t rows) {
  return AddChild<CGroupBox>(parent, text, kGap, y, kGroupWidth, kGroupTop + rows * kRowHeight + 4);
}

}  // namespace

void COptionsForm::CreateControls() {
  int32_t y = kGap;
  low_quality_ =
      AddChild<CCheckBox>(this, "Use low &quality images", kGap, y, kGroupWidth, kFieldHeight);
  y += kRowHeight;
  CreateFileGroup(y);
  CreateScannerGroup(y);
  CreateEnrollmentGroup(y);
  CreateIdentificationGroup(y);
  CreateRocGroup(y);
  CreateButtons(y);
}

void COptionsForm::CreateFileGroup(int32_t& y) {
  CGroupBox* group = AddGroup(this, "Images from file", y, 3);
  int32_t row = kGroupTop;
  AddLabel(group, "Resolution:", kGap, row, kLabelWidth);
  resolution_ = AddChild<CEdit>(group, "", kGap + kLabelWidth, row, 30, kFieldHeight);
  AddLabel(group, "dpi", resolution_->X() + resolution_->Width() + 4, row, 30);
  row += kRowHeight;
  AddLabel(group, "Finger ID:", kGap, row, kLabelWidth);
  file_finger_id_ = AddChild<CEdit>(group, "", kGap + kLabelWidth, row, 150, kFieldHeight);
  file_finger_id_button_ = AddChild<CButton>(group, "&Edit...", file_finger_id_->X() + 150 + 6, row,
                                             kButtonWidth, kFieldHeight);
  row += kRowHeight;
  file_prompt_ = AddCheckBox(group, "Prompt for &info", kGap, row);
  y += group->Height() + kGap;
}

void COptionsForm::CreateScannerGroup(int32_t& y) {
  CGroupBox* group = AddGroup(this, "Images from scanner", y, 2);
  int32_t row = kGroupTop;
  AddLabel(group, "Finger ID:", kGap, row, kLabelWidth);
  scanner_finger_id_ = AddChild<CEdit>(group, "", kGap + kLabelWidth, row, 160, kFieldHeight);
  scanner_finger_id_button_ = AddChild<CButton>(
      group, "Edi&t...", scanner_finger_id_->X() + 160 + 6, row, kButtonWidth - 10, kFieldHeight);
  row += kRowHeight;
  scanner_prompt_ = AddCheckBox(group, "Prompt for in&fo", kGap, row);
  y += group->Height() + kGap;
}

void COptionsForm::CreateEnrollmentGroup(int32_t& y) {
  CGroupBox* group = AddGroup(this, "Enrollment", y, 3);
  int32_t row = kGroupTop;
  check_minimal_count_ =
      AddChild<CCheckBox>(group, "Mi&nimal minutia count", kGap, row, 180, kFieldHeight);
  minimal_count_ = AddChild<CEdit>(group, "", kGap + 184, row, 40, kFieldHeight);
  row += kRowHeight;
  search_duplicates_ = AddCheckBox(group, "Search for du&plicates", kGap, row);
  row += kRowHeight;
  warn_different_id_ = AddCheckBox(group, "&Warn only if finger ids differs", kGap + kIndent, row);
  y += group->Height() + kGap;
}

void COptionsForm::CreateIdentificationGroup(int32_t& y) {
  CGroupBox* group = AddGroup(this, "Identification", y, 5);
  int32_t row = kGroupTop;
  check_empty_database_ = AddCheckBox(group, "Check for empt&y database", kGap, row);
  row += kRowHeight;
  use_g_ = AddCheckBox(group, "Use &G", kGap, row);
  row += kRowHeight;
  percent_label_ = AddLabel(group, "Match at m&ost", kGap + kIndent, row, 100);
  database_percent_ = AddChild<CEdit>(group, "", percent_label_->X() + 104, row, 30, kFieldHeight);
  percent_unit_ = AddLabel(group, "% of database",
                           database_percent_->X() + database_percent_->Width() + 4, row, 110);
  row += kRowHeight;
  match_all_ = AddCheckBox(group, "Match &all database", kGap, row);
  row += kRowHeight;
  show_all_results_ = AddCheckBox(group, "Show all &results", kGap, row);
  y += group->Height() + kGap;
}

void COptionsForm::CreateRocGroup(int32_t& y) {
  CGroupBox* group = AddGroup(this, "ROC Calculation", y, 1);
  AddLabel(group, "&Mode", kGap, kGroupTop, kLabelWidth);
  roc_mode_ = AddChild<CComboBox>(group, "", kGap + kLabelWidth, kGroupTop, 120, kFieldHeight);
  roc_mode_->SetKind(CComboBox::Kind::kDropDownList);
  for (const char* mode : kRocModes) roc_mode_->AddItem(mode);
  y += group->Height() + kGap + 4;
}

void COptionsForm::CreateButtons(int32_t y) {
  // Made in the order Tab visits them: OK, Cancel, then "&Default" at the left.
  const int32_t cancel_x = kClientWidth - kGap - kButtonWidth;
  ok_ =
      AddChild<CButton>(this, "OK", cancel_x - kGap - kButtonWidth, y, kButtonWidth, kButtonHeight);
  ok_->SetDefault(true);
  cancel_ = AddChild<CButton>(this, "Cancel", cancel_x, y, kButtonWidth, kButtonHeight);
  cancel_->SetCancel(true);
  cancel_->SetModalResult(kModalResultCancel);
  default_ = AddChild<CButton>(this, "&Default", kGap, y, kButtonWidth, kButtonHeight);
  SetClientSize(kClientWidth, y + kButtonHeight + kGap);
}

void COptionsForm::LoadControls(const DemoOptions& options) {
  low_quality_->SetChecked(options.use_low_quality_images);
  resolution_->SetText(IntToText(options.images_from_file.resolution));
  file_finger_id_->SetText(options.images_from_file.finger_id);
  file_prompt_->SetChecked(options.images_from_file.prompt);
  scanner_finger_id_->SetText(options.images_from_scanner.finger_id);
  scanner_prompt_->SetChecked(options.images_from_scanner.prompt);
  check_minimal_count_->SetChecked(options.enrollment.check_minimal_minutia_count);
  minimal_count_->SetText(IntToText(options.enrollment.minimal_minutia_count));
  search_duplicates_->SetChecked(options.enrollment.search_for_duplicates);
  warn_different_id_->SetChecked(options.enrollment.warn_different_finger_id);
  check_empty_database_->SetChecked(options.identification.check_for_empty_database);
  use_g_->SetChecked(options.identification.use_g);
  database_percent_->SetText(IntToText(options.identification.database_percent));
  match_all_->SetChecked(options.identification.match_all_database);
  show_all_results_->SetChecked(options.identification.show_all_results);
  roc_mode_->SetSelected(static_cast<int32_t>(options.roc_calculation.mode));
  UpdateDependents();
}

void COptionsForm::UpdateDependents() {
  minimal_count_->Enable(check_minimal_count_->IsChecked());
  warn_different_id_->Enable(search_duplicates_->IsChecked());
  const bool use_g = use_g_->IsChecked();
  percent_label_->Enable(use_g);
  database_percent_->Enable(use_g);
  percent_unit_->Enable(use_g);
}

void COptionsForm::EditFileFingerId() {
  uint32_t options = kEntryModeNew | kEntrySeveral;
  std::string name = kExampleImagePath;
  int32_t resolution = StrToInt(resolution_->GetText());
  std::string finger_id = file_finger_id_->GetText();
  if (!EditEntry(this, options, name, resolution, finger_id)) return;
  file_finger_id_->SetText(finger_id);
  resolution_->SetText(IntToText(resolution));
}

void COptionsForm::EditScannerFingerId() {
  uint32_t options = kEntryModeNew | kEntrySeveral | kEntryScannerSource;
  std::string name = kExampleScannerName;
  int32_t resolution = -1;
  std::string finger_id = scanner_finger_id_->GetText();
  if (!EditEntry(this, options, name, resolution, finger_id)) return;
  scanner_finger_id_->SetText(finger_id);
}

void COptionsForm::Refuse(CEdit& edit, const std::string& message) {
  MessageBox(message, "", MessageIcon::kError);
  edit.Focus();
}

namespace {

// The edit's integer, or false when it holds none.
bool ReadInt(const CEdit& edit, int32_t& value) {
  try {
    value = StrToInt(edit.GetText());
    return true;
  } catch (const CException&) {
    return false;
  }
}

}  // namespace

bool COptionsForm::StoreControls() {
  int32_t resolution = 0;
  if (!ReadInt(*resolution_, resolution)) {
    Refuse(*resolution_, "Resolution have to be an integer value");
    return false;
  }
  if (resolution <= 0) {
    Refuse(*resolution_, "Resolution have to be greater than zero");
    return false;
  }
  int32_t minimal_count = 0;
  const bool check_count = check_minimal_count_->IsChecked();
  if (check_count && (!ReadInt(*minimal_count_, minimal_count) || minimal_count < 0)) {
    Refuse(*minimal_count_, "Minimal minutia count have to be not less than zero");
    return false;
  }
  int32_t percent = 0;
  const bool use_g = use_g_->IsChecked();
  if (use_g && (!ReadInt(*database_percent_, percent) || percent < 0 || percent > 100)) {
    Refuse(*database_percent_, "Database percent have to be in range from 0 to 100");
    return false;
  }

  DemoOptions& o = result_;
  o.use_low_quality_images = low_quality_->IsChecked();
  o.images_from_file.resolution = resolution;
  o.images_from_file.finger_id = file_finger_id_->GetText();
  o.images_from_file.prompt = file_prompt_->IsChecked();
  o.images_from_scanner.finger_id = scanner_finger_id_->GetText();
  o.images_from_scanner.prompt = scanner_prompt_->IsChecked();
  o.enrollment.check_minimal_minutia_count = check_count;
  if (check_count) o.enrollment.minimal_minutia_count = minimal_count;
  o.enrollment.search_for_duplicates = search_duplicates_->IsChecked();
  if (o.enrollment.search_for_duplicates) {
    o.enrollment.warn_different_finger_id = warn_different_id_->IsChecked();
  }
  o.identification.check_for_empty_database = check_empty_database_->IsChecked();
  o.identification.use_g = use_g;
  if (use_g) o.identification.database_percent = percent;
  o.identification.match_all_database = match_all_->IsChecked();
  o.identification.show_all_results = show_all_results_->IsChecked();
  const int32_t mode = roc_mode_->GetSelected();
  if (mode >= 0) o.roc_calculation.mode = static_cast<RocCalculationMode>(mode);
  return true;
}

void COptionsForm::OnCommand(int32_t /*id*/, int32_t code, CControl* control) {
  if (code != kCommandClicked) return;
  if (control == check_minimal_count_ || control == search_duplicates_ || control == use_g_) {
    UpdateDependents();
  } else if (control == default_) {
    LoadControls(DemoOptions());
  } else if (control == file_finger_id_button_) {
    EditFileFingerId();
  } else if (control == scanner_finger_id_button_) {
    EditScannerFingerId();
  } else if (control == ok_) {
    if (StoreControls()) EndModal(kModalResultOk);
  }
}

bool EditOptions(CForm* owner, DemoOptions& options) {
  auto form = std::make_unique<COptionsForm>(options);
  if (owner != nullptr) form->SetParent(owner);
  if (form->ShowModal() != kModalResultOk) return false;
  options = form->Result();
  return true;
}

}  // namespace dactyra
