// The options form: the demo's options (image sources, enrollment, identification and the
// ROC calculation) edited on a copy, written back only on OK.
#pragma once

#include "app/settings.h"
#include "ui/buttons.h"
#include "ui/combo_box.h"
#include "ui/edits.h"
#include "ui/form.h"
#include "ui/static_controls.h"

namespace dactyra {

class COptionsForm : public CForm {
 public:
  explicit COptionsForm(const DemoOptions& options);

  void LoadControls(const DemoOptions& options);
  // The record with the controls' values; valid after the form closed with OK.
  const DemoOptions& Result() const { return result_; }

  CCheckBox& LowQualityBox() { return *low_quality_; }
  CEdit& ResolutionEdit() { return *resolution_; }
  CEdit& FileFingerIdEdit() { return *file_finger_id_; }
  CButton& FileFingerIdButton() { return *file_finger_id_button_; }
  CCheckBox& FilePromptBox() { return *file_prompt_; }
  CEdit& ScannerFingerIdEdit() { return *scanner_finger_id_; }
  CButton& ScannerFingerIdButton() { return *scanner_finger_id_button_; }
  CCheckBox& ScannerPromptBox() { return *scanner_prompt_; }
  CCheckBox& MinimalCountBox() { return *check_minimal_count_; }
  CEdit& MinimalCountEdit() { return *minimal_count_; }
  CCheckBox& DuplicatesBox() { return *search_duplicates_; }
  CCheckBox& WarnBox() { return *warn_different_id_; }
  CCheckBox& EmptyDatabaseBox() { return *check_empty_database_; }
  CCheckBox& UseGBox() { return *use_g_; }
  CLabel& PercentLabel() { return *percent_label_; }
  CEdit& PercentEdit() { return *database_percent_; }
  CCheckBox& MatchAllBox() { return *match_all_; }
  CCheckBox& ShowAllBox() { return *show_all_results_; }
  CComboBox& RocModeBox() { return *roc_mode_; }
  CButton& OkButton() { return *ok_; }
  CButton& CancelButton() { return *cancel_; }
  CButton& DefaultButton() { return *default_; }

 protected:
  void OnCommand(int32_t id, int32_t code, CControl* control) override;

 private:
  void CreateControls();
  void CreateFileGroup(int32_t& y);
  void CreateScannerGroup(int32_t& y);
  void CreateEnrollmentGroup(int32_t& y);
  void CreateIdentificationGroup(int32_t& y);
  void CreateRocGroup(int32_t& y);
  void CreateButtons(int32_t y);
  void UpdateDependents();
  void EditFileFingerId();
  void EditScannerFingerId();
  // Checks the typed numbers and stores the controls into result_; false after showing the
  // error with the focus on the edit at fault.
  bool StoreControls();
  void Refuse(CEdit& edit, const std::string& message);

  DemoOptions result_;
  CCheckBox* low_quality_ = nullptr;
  CEdit* resolution_ = nullptr;
  CEdit* file_finger_id_ = nullptr;
  CButton* file_finger_id_button_ = nullptr;
  CCheckBox* file_prompt_ = nullptr;
  CEdit* scanner_finger_id_ = nullptr;
  CButton* scanner_finger_id_button_ = nullptr;
  CCheckBox* scanner_prompt_ = nullptr;
  CCheckBox* check_minimal_count_ = nullptr;
  CEdit* minimal_count_ = nullptr;
  CCheckBox* search_duplicates_ = nullptr;
  CCheckBox* warn_different_id_ = nullptr;
  CCheckBox* check_empty_database_ = nullptr;
  CCheckBox* use_g_ = nullptr;
  CLabel* percent_label_ = nullptr;
  CEdit* database_percent_ = nullptr;
  CLabel* percent_unit_ = nullptr;
  CCheckBox* match_all_ = nullptr;
  CCheckBox* show_all_results_ = nullptr;
  CComboBox* roc_mode_ = nullptr;
  CButton* ok_ = nullptr;
  CButton* cancel_ = nullptr;
  CButton* default_ = nullptr;
};

// Shows the form over owner; on OK the record takes the controls' values and the result is
// true.
bool EditOptions(CForm* owner, DemoOptions& options);

// The example file the finger-ID template's preview works on.
constexpr const char* kExampleImagePath = "/Dir1/Dir2/filename.ext";
constexpr const char* kExampleScannerName = "Name\\ID";

}  // namespace dactyra
