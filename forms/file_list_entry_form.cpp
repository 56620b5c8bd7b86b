#include "forms/file_list_entry_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "base/text.h"
#include "ui/error_reporting.h"

namespace dactyra {
namespace {

// Labels at x 8, inputs at x 66 or, when the font's labels are wider, just right of them.
constexpr int32_t kGap = 8;
constexpr int32_t kNarrowestInputX = 66;
constexpr int32_t kInputWidth = 320;
constexpr int32_t kResolutionWidth = 60;
constexpr int32_t kRowHeight = 30;
constexpr int32_t kFieldHeight = 24;
constexpr int32_t kButtonWidth = 76;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonCount = 4;
constexpr int32_t kPreviewLines = 2;

constexpr int32_t kDefaultResolutionValue = 250;

int32_t InputX() {
  const QFontMetrics metrics(QApplication::font());
  int32_t widest = 0;
  for (const char* label : {"Filename", "Scanner", "Resolution", "Finger ID"}) {
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(label)));
  }
  return std::max(kNarrowestInputX, kGap + widest + kGap);
}

}  // namespace

CFileListEntryForm::CFileListEntryForm(uint32_t options, const std::string& name,
                                       int32_t resolution, const std::string& finger_id)
    : options_(options), name_(name), resolution_(resolution), finger_id_(finger_id) {
  SetText(EntryFormCaption(options));
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  CreateControls();
  name_edit_->SetText(EntryNameText(options, name));
  name_edit_->Enable(IsEntryNameEditable(options));
  if ((options & kEntryKeepResolution) == 0) resolution_edit_->SetText(IntToText(resolution));
  if ((options & kEntryKeepFingerId) == 0) finger_id_edit_->SetText(finger_id);
  SetFocusedControl(IsEntryNameEditable(options) ? name_edit_ : finger_id_edit_);
  UpdatePreview();
}

void CFileListEntryForm::CreateControls() {
  const bool scanner = (options_ & kEntryScannerSource) != 0;
  const int32_t input_x = InputX();
  const int32_t client_width = input_x + kInputWidth + kGap;
  auto add_label = [this](const char* text, int32_t x, int32_t y, int32_t width) {
    auto* label = new CLabel;
    AddControl(label);
    label->SetText(text);
    label->SetBounds(x, y + 4, width, kFieldHeight - 6);
    return label;
  };
  auto add_edit = [this, input_x](int32_t y, int32_t width) {
    auto* edit = new CEdit;
    AddControl(edit);
    edit->SetBounds(input_x, y, width, kFieldHeight);
    return edit;
  };
  int32_t y = kGap;
  name_label_ = add_label(scanner ? "&Scanner" : "&Filename", kGap, y, input_x - kGap);
  name_edit_ = add_edit(y, kInputWidth);
  y += kRowHeight;
  resolution_label_ = add_label("&Resolution", kGap, y, input_x - kGap);
  resolution_edit_ = add_edit(y, kResolutionWidth);
  dpi_label_ = add_label("dpi", input_x + kResolutionWidth + 6, y, 40);
  if (scanner) {
    resolution_label_->Show(false);
    resolution_edit_->Show(false);
    dpi_label_->Show(false);
  } else {
    y += kRowHeight;
  }
  add_label("Finger &ID", kGap, y, input_x - kGap);
  finger_id_edit_ = add_edit(y, kInputWidth);
  y += kFieldHeight + 4;
  preview_ = new CLabel;
  AddControl(preview_);
  preview_->SetNoPrefix(true);
  preview_->SetWordWrap(true);
  const int32_t preview_height = QFontMetrics(QApplication::font()).height() * kPreviewLines;
  preview_->SetBounds(input_x, y, kInputWidth, preview_height);
  y += preview_height + kGap;

  // Right-aligned, made from left to right: Tab goes through them as they stand.
  int32_t x = client_width - kGap - kButtonCount * kButtonWidth - (kButtonCount - 1) * kGap;
  auto add_button = [this, y, &x](const char* text) {
    auto* button = new CButton;
    AddControl(button);
    button->SetText(text);
    button->SetBounds(x, y, kButtonWidth, kButtonHeight);
    x += kButtonWidth + kGap;
    return button;
  };
  ok_ = add_button("OK");
  cancel_ = add_button("Cancel");
  default_ = add_button("&Default");
  help_ = add_button("Help");
  ok_->SetDefault(true);
  cancel_->SetCancel(true);
  cancel_->SetModalResult(kModalResultCancel);
  SetClientSize(client_width, y + kButtonHeight + kGap);
}

void CFileListEntryForm::OnHandleCreated() {
  CForm::OnHandleCreated();
  // The help key; the shortcut lives as long as the window.
  auto* help_key = new QShortcut(QKeySequence(Qt::Key_F1), Widget());
  QObject::connect(help_key, &QShortcut::activated, help_key,
                   [this] { GuardedCall([this] { ShowHelp(); }); });
}

void CFileListEntryForm::ShowHelp() {
  MessageBox(GetFingerIdHelp(EntryContext(options_)), "Help on finger id field",
             MessageIcon::kInformation, MessageButtons::kOk);
}

void CFileListEntryForm::LoadDefaults() {
  if ((options_ & kEntryScannerSource) == 0) {
    resolution_edit_->SetText(
        (options_ & kEntryKeepResolution) != 0 ? "" : IntToText(kDefaultResolutionValue));
  }
  finger_id_edit_->SetText((options_ & kEntryKeepFingerId) != 0 ? ""
                                                                : DefaultEntryFingerId(options_));
  UpdatePreview();
}

void CFileListEntryForm::UpdatePreview() {
  if (IsEntryNameEditable(options_)) name_ = name_edit_->GetText();
  preview_->SetText(FingerIdPreview(finger_id_edit_->GetText(), name_, EntryContext(options_)));
}

bool CFileListEntryForm::Accept() {
  const std::string name = IsEntryNameEditable(options_) ? name_edit_->GetText() : name_;
  const std::string resolution_text = resolution_edit_->GetText();
  const std::string finger_id_text = finger_id_edit_->GetText();
  const EntryCheck check = CheckEntryInput(options_, name, resolution_text, finger_id_text);
  if (!check.IsOk()) {
    MessageBox(check.message, "", MessageIcon::kError);
    CEdit* at_fault = check.field == EntryField::kName         ? name_edit_
                      : check.field == EntryField::kResolution ? resolution_edit_
                                                               : finger_id_edit_;
    at_fault->Focus();
    return false;
  }
  // A keep bit stays only while its box is left empty.
  if ((options_ & kEntryScannerSource) == 0 && !TrimSpaces(resolution_text).empty()) {
    options_ &= ~kEntryKeepResolution;
    resolution_ = check.resolution;
  }
  if (!finger_id_text.empty()) options_ &= ~kEntryKeepFingerId;
  if ((options_ & kEntryKeepFingerId) == 0) finger_id_ = finger_id_text;
  if ((options_ & kEntrySeveral) == 0) name_ = name;
  return true;
}

void CFileListEntryForm::OnCommand(int32_t /*id*/, int32_t code, CControl* control) {
  if (code == kCommandTextChanged && (control == name_edit_ || control == finger_id_edit_)) {
    UpdatePreview();
  } else if (code == kCommandClicked) {
    if (control == ok_) {
      if (Accept()) EndModal(kModalResultOk);
    } else if (control == default_) {
      LoadDefaults();
    } else if (control == help_) {
      ShowHelp();
    }
  }
}

bool EditEntry(CForm* owner, uint32_t& options, std::string& name, int32_t& resolution,
               std::string& finger_id) {
  auto form = std::make_unique<CFileListEntryForm>(options, name, resolution, finger_id);
  if (owner != nullptr) form->SetParent(owner);
  if (form->ShowModal() != kModalResultOk) return false;
  const uint32_t kept_bits = kEntryKeepResolution | kEntryKeepFingerId;
  options = (options & ~kept_bits) | (form->Options() & kept_bits);
  if ((options & kEntrySeveral) == 0) name = form->Name();
  if ((options & (kEntryScannerSource | kEntryKeepResolution)) == 0) {
    resolution = form->Resolution();
  }
  if ((options & kEntryKeepFingerId) == 0) finger_id = form->FingerId();
  return true;
}

}  // namespace dactyra
