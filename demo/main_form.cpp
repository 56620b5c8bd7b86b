#include "demo/main_form.h"

#include "demo/wait_form.h"
#include "facade/unpacked_features.h"
#include "filelists/entry_input.h"
#include "filelists/file_list.h"
#include "forms/file_list_entry_form.h"
#include "forms/roc_form.h"
#include "imaging/gray_image.h"
#include "imaging/image_format.h"
#include "scanners/wrapper/scanner_dispatcher.h"
#include "ui/application.h"
#include "ui/bars.h"
#include "ui/fingerprint_view.h"
#include "ui/gui_log_output.h"
#include "ui/list_view.h"
#include "ui/static_controls.h"
#include "ui/thread_dispatcher.h"

namespace dactyra {

CMainForm::CMainForm(const std::string& settings_file)
    : settings_file_(settings_file.empty() ? SettingsFilePath() : settings_file) {
  SetText(Title());
  SetClientSize(1024, 720);
  SetPositionMode(FormPosition::kSystemPosition);
  dispatcher_ = std::make_unique<CQtThreadDispatcher>(
      [this](const ThreadMessage& message) { return HandleThreadMessage(message); });
  scanner_dispatcher_ = std::make_unique<CScannerDispatcher>(dispatcher_.get());
  CreateControls();
  main_log_output_ = std::make_unique<CEditLogOutput>(main_log_edit_);
  main_log_.SetControl(main_log_output_.get());
  scanner_log_output_ = std::make_unique<CEditLogOutput>(scanner_log_edit_);
  scanner_log_.SetControl(scanner_log_output_.get());

  image_dialog_.multiple_selection = true;
  image_dialog_.file_must_exist = true;
  image_dialog_.filter = GetOpenFilter(true, true, true);
  file_list_dialog_.title = "Open file list";
  file_list_dialog_.file_must_exist = true;
  file_list_dialog_.filter = GetFileListFilter(true, true);
  save_dialog_.overwrite_prompt = true;
  save_dialog_.filter = GetSaveFilter(true);

  // The work reports its state to the controls as soon as it exists.
  work_ = std::make_unique<CMainWindow>(*this, settings_);
  WriteStartupLines();
}

CMainForm::~CMainForm() {
  // Shown without its modal loop, the form still has its window: it shuts down here, while
  // everything that reaches still exists.
  ShutDown();
  work_.reset();
  scanner_dispatcher_.reset();
  main_log_.SetControl(nullptr);
  scanner_log_.SetControl(nullptr);
  dispatcher_.reset();
}

IThreadDispatcher& CMainForm::Dispatcher() {
  return *dispatcher_;
}

std::string CMainForm::Title() const {
  const CApplication* application = GetApplication();
  return application != nullptr ? application->Name() : std::string("Dactyra Demo");
}

intptr_t CMainForm::HandleThreadMessage(const ThreadMessage& message) {
  if (CScannerDispatcher::Handle(message)) return 0;
  if (work_ == nullptr) return 0;
  return work_->HandleMessage(message);
}

void CMainForm::SetProgress(ProgressPanel panel, const ProgressDisplay& display) {
  CProgressBar* bar = panel == ProgressPanel::kTask ? task_bar_ : identification_bar_;
  CLabel* label = panel == ProgressPanel::kTask ? task_label_ : identification_label_;
  bar->SetRange(0, display.range);
  bar->SetPosition(display.position);
  bar->Show(display.bar_visible);
  label->SetText(display.label);
  label->Show(display.label_visible);
}

void CMainForm::ClearResults() {
  results_->DeleteAllItems();
}

void CMainForm::AddResultRows(const std::vector<ResultRow>& rows) {
  if (rows.empty()) return;
  results_->SetRedraw(false);
  int32_t last = -1;
  for (const ResultRow& row : rows) {
    last = results_->AddItem({row.g, row.result, row.similarity, row.record_id, row.finger_id});
  }
  results_->SetRedraw(true);
  if (results_->HasHandle()) results_->EnsureVisible(last);
}

void CMainForm::SetStatusBar(const std::string& records_part, const std::string& source_part) {
  status_bar_->SetPartText(0, records_part);
  status_bar_->SetPartText(1, source_part);
}

void CMainForm::ShowLeftImage(const CGrayImage* image, int32_t resolution) {
  left_view_->SetImage(image, resolution);
  left_view_->UpdateImage();
}

void CMainForm::ShowRightImage(const CGrayImage* image, const UnpackedFeatures* features,
                               int32_t resolution) {
  right_view_->SetImage(image, resolution);
  right_view_->SetFeatures(features);
  right_view_->UpdateImage();
}

MessageAnswer CMainForm::ShowMessage(const std::string& text, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) {
  return MessageBox(text, caption, icon, buttons);
}

bool CMainForm::EditEntry(EntryFormRequest& request) {
  uint32_t options =
      request.mode == EntryFormMode::kIdentify ? kEntryModeIdentify : kEntryModeEnroll;
  if (request.several_entries) options |= kEntrySeveral;
  if (request.scanner_source) options |= kEntryScannerSource;
  std::string name = request.name;
  int32_t resolution = request.resolution;
  std::string finger_id = request.finger_id;
  if (!dactyra::EditEntry(this, options, name, resolution, finger_id)) return false;
  request.resolution = resolution;
  request.finger_id = finger_id;
  return true;
}

void CMainForm::RunWithWaitWindow(CGUIThread& thread, const std::string& text) {
  RunInWaitForm(this, thread, text);
}

void CMainForm::ShowRocWindow(const RocScores& scores) {
  dactyra::ShowRocWindow(this, scores);
}

bool CMainForm::AskImageFiles(const std::string& directory, std::vector<std::string>& files) {
  image_dialog_.initial_directory = directory;
  image_dialog_.file_name.clear();
  if (image_dialog_.Execute(this) != kDialogOk) return false;
  files = image_dialog_.file_names;
  return !files.empty();
}

bool CMainForm::AskFileList(const std::string& directory, std::string& file) {
  file_list_dialog_.initial_directory = directory;
  file_list_dialog_.file_name.clear();
  if (file_list_dialog_.Execute(this) != kDialogOk) return false;
  file = file_list_dialog_.file_name;
  return !file.empty();
}

}  // namespace dactyra
