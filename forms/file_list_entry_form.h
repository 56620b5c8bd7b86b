// The entry form: one file list entry, the common values of several, or the finger ID of a
// scanned image, typed with a live preview of the finger ID the text gives.
#pragma once

#include <cstdint>
#include <string>

#include "filelists/entry_input.h"
#include "ui/buttons.h"
#include "ui/edits.h"
#include "ui/form.h"
#include "ui/static_controls.h"

class QShortcut;

namespace dactyra {

class CFileListEntryForm : public CForm {
 public:
  // options: the mode and bits of filelists/entry_input.h; a kept value starts empty.
  CFileListEntryForm(uint32_t options, const std::string& name, int32_t resolution,
                     const std::string& finger_id);

  // After OK: the keep bits as they ended, the typed name (one entry only), resolution
  // (unless a scanner's or kept) and finger-ID text (unless kept).
  uint32_t Options() const { return options_; }
  const std::string& Name() const { return name_; }
  int32_t Resolution() const { return resolution_; }
  const std::string& FingerId() const { return finger_id_; }

  CEdit& NameEdit() { return *name_edit_; }
  CEdit& ResolutionEdit() { return *resolution_edit_; }
  CEdit& FingerIdEdit() { return *finger_id_edit_; }
  CLabel& PreviewLabel() { return *preview_; }
  CButton& OkButton() { return *ok_; }
  CButton& CancelButton() { return *cancel_; }
  CButton& DefaultButton() { return *default_; }
  CButton& HelpButton() { return *help_; }

  void ShowHelp();

 protected:
  void OnCommand(int32_t id, int32_t code, CControl* control) override;
  void OnHandleCreated() override;

 private:
  void CreateControls();
  void LoadDefaults();
  void UpdatePreview();
  bool Accept();

  uint32_t options_;
  std::string name_;
  int32_t resolution_;
  std::string finger_id_;
  CLabel* name_label_ = nullptr;
  CEdit* name_edit_ = nullptr;
  CLabel* resolution_label_ = nullptr;
  CEdit* resolution_edit_ = nullptr;
  CLabel* dpi_label_ = nullptr;
  CEdit* finger_id_edit_ = nullptr;
  CLabel* preview_ = nullptr;
  CButton* ok_ = nullptr;
  CButton* cancel_ = nullptr;
  CButton* default_ = nullptr;
  CButton* help_ = nullptr;
};

// Shows the entry form over owner; true on OK with the values and keep bits written back.
bool EditEntry(CForm* owner, uint32_t& options, std::string& name, int32_t& resolution,
               std::string& finger_id);

}  // namespace dactyra
