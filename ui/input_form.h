// CInputForm: a small form that asks for one line of text, with OK and Cancel.
#pragma once

#include <string>

#include "ui/buttons.h"
#include "ui/edits.h"
#include "ui/form.h"
#include "ui/static_controls.h"

namespace dactyra {

class CInputForm : public CForm {
 public:
  CInputForm();

  void SetPrompt(const std::string& prompt);
  CEdit& Edit() { return *edit_; }
  CButton& OkButton() { return *ok_; }
  CButton& CancelButton() { return *cancel_; }

 private:
  void Layout();

  CLabel* label_;
  CEdit* edit_;
  CButton* ok_;
  CButton* cancel_;
};

// Asks for a line of text over the owner form: true on OK, with the edit's text in value;
// false (value unchanged) on Cancel.
bool InputText(CForm* owner, const std::string& caption, const std::string& prompt,
               std::string& value);

}  // namespace dactyra
