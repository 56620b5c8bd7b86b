// The engine options dialog: the engine mode, the matching profile, the returned image, the
// generalization and matching thresholds typed as false acceptance rates, the matching speed
// (which the accurate profile does not use) and the maximal rotations typed in degrees.
#pragma once

#include <vector>

#include "facade/engine_options.h"
#include "ui/buttons.h"
#include "ui/combo_box.h"
#include "ui/edits.h"
#include "ui/form.h"
#include "ui/static_controls.h"

namespace dactyra {

class CRadioButton;

class CArcOptionsForm : public CForm {
 public:
  // The controls show options; "&Default" puts defaults into them.
  CArcOptionsForm(const EngineOptions& options, const EngineOptions& defaults);

  void LoadControls(const EngineOptions& options);
  // Reads the controls in the order the user is told about errors: generalization rate and
  // rotation, then matching rate and rotation. On an error: shows it, focuses the control at
  // fault and returns false.
  bool ReadControls(EngineOptions& options);
  // The record as the form was opened with it; after OK, with the typed values.
  const EngineOptions& Result() const { return result_; }

  CComboBox& ModeBox() { return *mode_; }
  CComboBox& ProfileBox() { return *profile_; }
  CComboBox& ReturnedImageBox() { return *returned_image_; }
  CComboBox& GeneralizationFarBox() { return *generalization_far_; }
  CEdit& GeneralizationRotationEdit() { return *generalization_rotation_; }
  CComboBox& MatchingFarBox() { return *matching_far_; }
  CEdit& MatchingRotationEdit() { return *matching_rotation_; }
  CRadioButton& LowSpeedButton() { return *low_speed_; }
  CRadioButton& HighSpeedButton() { return *high_speed_; }
  CButton& OkButton() { return *ok_; }
  CButton& CancelButton() { return *cancel_; }
  CButton& DefaultButton() { return *default_; }

 protected:
  void OnCommand(int32_t id, int32_t code, CControl* control) override;

 private:
  void CreateControls();
  CGroupBox* AddGroup(const char* caption, int32_t y, int32_t height);
  CLabel* AddLabel(CControl* parent, const char* text, int32_t y);
  // A typed field that failed: its message in an error box, the focus on it.
  void Refuse(CControl& control, const std::string& message);
  // The speed matters to the standard profile only.
  void EnableSpeed();

  EngineOptions defaults_;
  EngineOptions result_;
  CComboBox* mode_ = nullptr;
  CComboBox* profile_ = nullptr;
  CComboBox* returned_image_ = nullptr;
  CComboBox* generalization_far_ = nullptr;
  CEdit* generalization_rotation_ = nullptr;
  CComboBox* matching_far_ = nullptr;
  CRadioButton* low_speed_ = nullptr;
  CRadioButton* high_speed_ = nullptr;
  CEdit* matching_rotation_ = nullptr;
  CButton* ok_ = nullptr;
  CButton* cancel_ = nullptr;
  CButton* default_ = nullptr;
};

// Shows the dialog over owner for the record; on OK the record takes the typed values and
// the result is true, otherwise the record is unchanged.
bool EditEngineOptions(CForm* owner, EngineOptions& options, const EngineOptions& defaults);

}  // namespace dactyra
