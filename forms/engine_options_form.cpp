#include "forms/engine_options_form.h"

#include <memory>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "facade/engine_units.h"
#include "ui/radio_button.h"

namespace dactyra {
namespace {

struct Choice {
  const char* text;
  int32_t value;
};

// The modes offered; the engine's own test modes are not.
constexpr Choice kModes[] = {
    {"General", 0},
    {"DigitalPersona U.are.U", 100},
    {"STMicroelectronics TouchChip", 600},
    {"Authentec AF-S2", 800},
    {"Authentec AES 4000", 810},
    {"Atmel FingerChip", 900},
    {"BMF BLP-100", 1000},
    {"Secugen Hamster", 1100},
    {"CrossMatch Verifier 300", 1300},
};
constexpr Choice kProfiles[] = {{"Standard", DACTYRA_PROFILE_STANDARD},
                                {"Accurate", DACTYRA_PROFILE_ACCURATE}};
constexpr Choice kReturnedImages[] = {{"None", 0}, {"Binarized", 1}, {"Skeletonized", 2}};
constexpr const char* kFarChoices[] = {"0.1%", "0.01%", "0.001%"};
constexpr int32_t kHighSpeed = 256;

// Layout in pixels: labels at the left, inputs from kInputX, rows kRowHeight apart.
constexpr int32_t kGap = 8;
constexpr int32_t kClientWidth = 348;
constexpr int32_t kInputX = 132;
constexpr int32_t kInputWidth = 188;
constexpr int32_t kRowHeight = 32;
constexpr int32_t kFieldHeight = 24;
constexpr int32_t kGroupTop = 24;  // first row inside a group, below its title
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;

template <size_t N>
int32_t IndexOfValue(const Choice (&choices)[N], int32_t value) {
  for (size_t i = 0; i < N; ++i) {
    if (choices[i].value == value) return static_cast<int32_t>(i);
  }
  return -1;
}

template <size_t N>
void FillChoices(CComboBox& box, const Choice (&choices)[N]) {
  for (const Choice& choice : choices) box.AddItem(choice.text);
}

CComboBox* NewFarBox() {
  auto* box = new CComboBox;
  box->SetKind(CComboBox::Kind::kDropDown);
  for (const char* text : kFarChoices) box->AddItem(text);
  return box;
}

}  // namespace

CArcOptionsForm::CArcOptionsForm(const EngineOptions& options, const EngineOptions& defaults)
    : defaults_(defaults), result_(options) {
  SetText("Engine Options");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  CreateControls();
  LoadControls(options);
}

CGroupBox* CArcOptionsForm::AddGroup(const char* caption, int32_t y, int32_t height) {
  auto* group = new CGroupBox;
  AddControl(group);
  group->SetText(caption);
  group->SetBounds(kGap, y, kClientWidth - 2 * kGap, height);
  return group;
}

CLabel* CArcOptionsForm::AddLabel(CControl* parent, const char* text, int32_t y) {
  auto* label = new CLabel;
  parent->AddControl(label);
  label->SetText(text);
  label->SetBounds(kGap, y + 4, kInputX - 2 * kGap, kFieldHeight - 6);
  return label;
}

void CArcOptionsForm::CreateControls() {
  // Inside a group the inputs line up with those outside it.
  const int32_t group_input_x = kInputX - kGap;

  AddLabel(this, "&Mode", kGap);
  mode_ = new CComboBox;
  AddControl(mode_);
  mode_->SetKind(CComboBox::Kind::kDropDownList);
  FillChoices(*mode_, kModes);
  mode_->SetBounds(kInputX, kGap, kInputWidth + kGap, kFieldHeight);

  AddLabel(this, "&Profile", kGap + kRowHeight);
  profile_ = new CComboBox;
  AddControl(profile_);
  profile_->SetKind(CComboBox::Kind::kDropDownList);
  FillChoices(*profile_, kProfiles);
  profile_->SetBounds(kInputX, kGap + kRowHeight, kInputWidth + kGap, kFieldHeight);

  int32_t y = kGap + 2 * kRowHeight + 4;
  CGroupBox* extraction = AddGroup("Features extraction", y, kGroupTop + kRowHeight + 4);
  AddLabel(extraction, "Re&turned image", kGroupTop);
  returned_image_ = new CComboBox;
  extraction->AddControl(returned_image_);
  returned_image_->SetKind(CComboBox::Kind::kDropDownList);
  FillChoices(*returned_image_, kReturnedImages);
  returned_image_->SetBounds(group_input_x, kGroupTop, kInputWidth, kFieldHeight);

  y += extraction->Height() + kGap;
  CGroupBox* generalization =
      AddGroup("Features generalization", y, kGroupTop + 2 * kRowHeight + 4);
  AddLabel(generalization, "F&AR", kGroupTop);
  generalization_far_ = NewFarBox();
  generalization->AddControl(generalization_far_);
  generalization_far_->SetBounds(group_input_x, kGroupTop, kInputWidth, kFieldHeight);
  AddLabel(generalization, "Maxima&l rotation", kGroupTop + kRowHeight);
  generalization_rotation_ = new CEdit;
  generalization->AddControl(generalization_rotation_);
  generalization_rotation_->SetBounds(group_input_x, kGroupTop + kRowHeight, kInputWidth,
                                      kFieldHeight);

  y += generalization->Height() + kGap;
  CGroupBox* matching = AddGroup("Features matching", y, kGroupTop + 3 * kRowHeight + 4);
  AddLabel(matching, "&FAR", kGroupTop);
  matching_far_ = NewFarBox();
  matching->AddControl(matching_far_);
  matching_far_->SetBounds(group_input_x, kGroupTop, kInputWidth, kFieldHeight);
  AddLabel(matching, "&Speed:", kGroupTop + kRowHeight);
  low_speed_ = new CRadioButton;
  matching->AddControl(low_speed_);
  low_speed_->SetText("Low");
  low_speed_->SetBounds(group_input_x, kGroupTop + kRowHeight, 80, kFieldHeight);
  high_speed_ = new CRadioButton;
  matching->AddControl(high_speed_);
  high_speed_->SetText("High");
  high_speed_->SetBounds(group_input_x + 90, kGroupTop + kRowHeight, 80, kFieldHeight);
  AddLabel(matching, "Maximal &rotation", kGroupTop + 2 * kRowHeight);
  matching_rotation_ = new CEdit;
  matching->AddControl(matching_rotation_);
  matching_rotation_->SetBounds(group_input_x, kGroupTop + 2 * kRowHeight, kInputWidth,
                                kFieldHeight);

  y += matching->Height() + kGap + 4;
  // Made in the order Tab visits them: OK, Cancel, then "&Default" at the left.
  const int32_t cancel_x = kClientWidth - kGap - kButtonWidth;
  ok_ = new CButton;
  AddControl(ok_);
  ok_->SetText("OK");
  ok_->SetDefault(true);
  ok_->SetBounds(cancel_x - kGap - kButtonWidth, y, kButtonWidth, kButtonHeight);
  cancel_ = new CButton;
  AddControl(cancel_);
  cancel_->SetText("Cancel");
  cancel_->SetCancel(true);
  cancel_->SetModalResult(kModalResultCancel);
  cancel_->SetBounds(cancel_x, y, kButtonWidth, kButtonHeight);
  default_ = new CButton;
  AddControl(default_);
  default_->SetText("&Default");
  default_->SetBounds(kGap, y, kButtonWidth, kButtonHeight);
  SetClientSize(kClientWidth, y + kButtonHeight + kGap);
  SetFocusedControl(mode_);
}

void CArcOptionsForm::LoadControls(const EngineOptions& options) {
  mode_->SetSelected(IndexOfValue(kModes, options.mode));
  profile_->SetSelected(IndexOfValue(kProfiles, options.matching_profile));
  returned_image_->SetSelected(IndexOfValue(kReturnedImages, options.returned_image));
  generalization_far_->SetText(FarTextFromThreshold(options.generalization_threshold));
  generalization_rotation_->SetText(DegreesTextFromRotation(options.gen_maximal_rotation));
  matching_far_->SetText(FarTextFromThreshold(options.matching_threshold));
  const bool high = options.matching_speed == kHighSpeed;
  high_speed_->SetChecked(high);
  low_speed_->SetChecked(!high);
  matching_rotation_->SetText(DegreesTextFromRotation(options.maximal_rotation));
  EnableSpeed();
}

void CArcOptionsForm::EnableSpeed() {
  const bool standard =
      profile_->GetSelected() != IndexOfValue(kProfiles, DACTYRA_PROFILE_ACCURATE);
  low_speed_->Enable(standard);
  high_speed_->Enable(standard);
}

void CArcOptionsForm::Refuse(CControl& control, const std::string& message) {
  MessageBox(message, "", MessageIcon::kError);
  control.Focus();
}

bool CArcOptionsForm::ReadControls(EngineOptions& options) {
  EngineOptions read = options;
  // A mode the list does not offer (no item selected) stays as it was.
  const int32_t mode = mode_->GetSelected();
  if (mode >= 0) read.mode = kModes[mode].value;
  const int32_t profile = profile_->GetSelected();
  if (profile >= 0) read.matching_profile = kProfiles[profile].value;
  const int32_t image = returned_image_->GetSelected();
  if (image >= 0) read.returned_image = kReturnedImages[image].value;
  read.matching_speed = high_speed_->IsChecked() ? kHighSpeed : 0;

  struct TypedField {
    CControl& control;
    std::string text;
    bool is_rate;
    int32_t& value;
  } fields[] = {
      {*generalization_far_, generalization_far_->GetText(), true, read.generalization_threshold},
      {*generalization_rotation_, generalization_rotation_->GetText(), false,
       read.gen_maximal_rotation},
      {*matching_far_, matching_far_->GetText(), true, read.matching_threshold},
      {*matching_rotation_, matching_rotation_->GetText(), false, read.maximal_rotation},
  };
  for (TypedField& field : fields) {
    try {
      field.value =
          field.is_rate ? ThresholdFromFarText(field.text) : RotationFromDegreesText(field.text);
    } catch (const CException& error) {
      Refuse(field.control, error.Message());
      return false;
    }
  }
  options = read;
  return true;
}

void CArcOptionsForm::OnCommand(int32_t /*id*/, int32_t code, CControl* control) {
  if (code == kCommandSelectionChanged && control == profile_) EnableSpeed();
  if (code != kCommandClicked) return;
  if (control == default_) {
    LoadControls(defaults_);
  } else if (control == ok_) {
    if (ReadControls(result_)) EndModal(kModalResultOk);
  }
}

bool EditEngineOptions(CForm* owner, EngineOptions& options, const EngineOptions& defaults) {
  auto form = std::make_unique<CArcOptionsForm>(options, defaults);
  if (owner != nullptr) form->SetParent(owner);
  if (form->ShowModal() != kModalResultOk) return false;
  options = form->Result();
  return true;
}

}  // namespace dactyra
