// The main form's menu, its shortcut keys and what each command runs.
#include <QKeyCombination>

#include "app/main_commands.h"
#include "app/roc_thread.h"
#include "base/exception.h"
#include "demo/main_form.h"
#include "forms/about_form.h"
#include "forms/database_settings_form.h"
#include "forms/engine_options_form.h"
#include "forms/file_list_form.h"
#include "forms/options_form.h"
#include "imaging/gray_image.h"
#include "scanners/wrapper/sensiq_wrapper.h"
#include "ui/buttons.h"
#include "ui/fingerprint_view.h"
#include "ui/static_controls.h"

namespace dactyra {

std::vector<MenuEntry> CMainForm::GetMenuTable() const {
  return {
      {MenuEntry::kPopup, "&File", 0},
      {MenuEntry::kItem, "&Open..", kCmdOpen},
      {MenuEntry::kItem, "Open file &list...", kCmdOpenFileList},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "&Save...", kCmdSave},
      {MenuEntry::kItem, "Save &right...", kCmdSaveRight},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "&Clear", kCmdClear},
      {MenuEntry::kItem, "Stop", kCmdStop},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "E&xit", kCmdExit},
      {MenuEntry::kEnd, nullptr, 0},
      {MenuEntry::kPopup, "&Mode", 0},
      {MenuEntry::kItem, "&Enrollment", kCmdEnrollment},
      {MenuEntry::kItem, "Enrollment with &generalization", kCmdEnrollmentWithGen},
      {MenuEntry::kItem, "&Verification", kCmdVerification},
      {MenuEntry::kItem, "&Identification", kCmdIdentification},
      {MenuEntry::kEnd, nullptr, 0},
      {MenuEntry::kPopup, "&View", 0},
      {MenuEntry::kItem, "Zoom &in", kCmdZoomIn},
      {MenuEntry::kItem, "Zoom &out", kCmdZoomOut},
      {MenuEntry::kItem, "Zoom &1:1", kCmdZoomOne},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "Show &features", kCmdShowFeatures},
      {MenuEntry::kItem, "    Show &singular points", kCmdShowSingularPoints},
      {MenuEntry::kItem, "    Show &blocked orientations", kCmdShowBlockedOrientations},
      {MenuEntry::kEnd, nullptr, 0},
      {MenuEntry::kPopup, "&Tools", 0},
      {MenuEntry::kItem, "&File list editor...", kCmdFileListEditor},
      {MenuEntry::kItem, "Calculate &ROC", kCmdCalculateRoc},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "&Clear database", kCmdClearDatabase},
      {MenuEntry::kItem, "Clear &main log", kCmdClearMainLog},
      {MenuEntry::kItem, "Clear &scanner log", kCmdClearScannerLog},
      {MenuEntry::kSeparator, nullptr, 0},
      {MenuEntry::kItem, "&Options...", kCmdOptions},
      {MenuEntry::kItem, "Engine options...", kCmdEngineOptions},
      {MenuEntry::kItem, "Data&base settings...", kCmdDatabaseSettings},
      {MenuEntry::kEnd, nullptr, 0},
      {MenuEntry::kPopup, "&Help", 0},
      {MenuEntry::kItem, "&About...", kCmdAbout},
      {MenuEntry::kEnd, nullptr, 0},
  };
}

std::vector<AcceleratorEntry> CMainForm::GetAcceleratorTable() const {
  return {
      {Qt::CTRL | Qt::Key_O, kCmdOpen},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_O, kCmdOpenFileList},
      {Qt::CTRL | Qt::Key_PageUp, kCmdZoomIn},
      {Qt::CTRL | Qt::Key_PageDown, kCmdZoomOut},
  };
}

ViewSwitches CMainForm::RightViewSwitches() const {
  ViewSwitches view;
  view.zoom = right_view_->Zoom();
  view.show_features = right_view_->ShowFeatures();
  view.show_singular_points = right_view_->ShowSingularPoints();
  view.show_blocked_orientations = right_view_->ShowOrientations();
  return view;
}

MainCommandState CMainForm::CommandStateOf(uint16_t command) const {
  return MainCommandStateOf(command, commands_, RightViewSwitches());
}

void CMainForm::UpdateCommands(const CommandState& state) {
  commands_ = state;
  ApplyCommandState();
}

void CMainForm::ApplyCommandState() {
  SetText(commands_.caption.empty() ? Title() : commands_.caption);
  activity_label_->SetText(commands_.activity);
  stop_button_->Enable(commands_.stop_enabled);
  identification_stop_button_->Enable(commands_.identification_stop_enabled);
  task_label_->Show(commands_.task_progress_visible);
  identification_label_->Show(commands_.identification_progress_visible);
  CMainMenu* menu = MainMenu();
  if (menu == nullptr) return;
  for (const MainCommand command : AllMainCommands()) {
    CMenuItem* item = menu->FindByCommand(command);
    if (item == nullptr) continue;
    const MainCommandState state = CommandStateOf(command);
    item->SetEnabled(state.enabled);
    item->SetChecked(state.checked);
  }
  if (CMenuItem* stop = menu->FindByCommand(kCmdStop); stop != nullptr) {
    stop->SetCaption(commands_.stop_text.empty() ? "Stop" : commands_.stop_text);
  }
}

void CMainForm::OnCommand(int32_t id, int32_t code, CControl* control) {
  if (control == nullptr) {
    RunCommand(static_cast<uint16_t>(id));
    return;
  }
  if (code == kCommandSplitterMoved) {
    LayOut();
  } else if (code == kCommandClicked && control == stop_button_) {
    RunCommand(kCmdStop);
  } else if (code == kCommandClicked && control == identification_stop_button_) {
    if (commands_.identification_stop_enabled) work_->StopIdentification();
  }
}

void CMainForm::RunCommand(uint16_t command) {
  if (!CommandStateOf(command).enabled) return;
  ExecuteCommand(command);
}

void CMainForm::ExecuteCommand(uint16_t command) {
  switch (command) {
    case kCmdClear:
      return work_->ClearWork();
    case kCmdOpen:
      return work_->OpenImages();
    case kCmdOpenFileList:
      return work_->OpenFileList();
    case kCmdSave:
      return SaveImage(work_->CurrentImage());
    case kCmdSaveRight:
      return SaveImage(work_->ProcessedImage());
    case kCmdStop:
      return work_->Stop();
    case kCmdExit:
      return Close();
    case kCmdEnrollment:
    case kCmdEnrollmentWithGen:
    case kCmdVerification:
    case kCmdIdentification:
      return work_->SwitchMode(ModeOfCommand(command));
    case kCmdZoomIn:
    case kCmdZoomOut:
    case kCmdZoomOne:
    case kCmdShowFeatures:
    case kCmdShowSingularPoints:
    case kCmdShowBlockedOrientations:
      return ViewCommand(command);
    case kCmdFileListEditor:
      return ShowFileListEditor(this);
    case kCmdClearDatabase:
      return work_->ClearDatabase();
    case kCmdClearMainLog:
      return main_log_.ClearLog();
    case kCmdClearScannerLog:
      return scanner_log_.ClearLog();
    case kCmdCalculateRoc:
      return CalculateRoc(*work_, settings_.options.roc_calculation.mode);
    case kCmdOptions:
      return EditDemoOptions();
    case kCmdEngineOptions:
      return EditEngineOptions();
    case kCmdDatabaseSettings:
      return EditDatabase();
    case kCmdAbout:
      return ShowAbout();
    default:
      return;
  }
}

void CMainForm::ViewCommand(uint16_t command) {
  for (CArcView* view : {left_view_, right_view_}) {
    switch (command) {
      case kCmdZoomIn:
        view->ZoomIn();
        break;
      case kCmdZoomOut:
        view->ZoomOut();
        break;
      case kCmdZoomOne:
        view->SetZoom(100);
        break;
      default:
        break;
    }
  }
  switch (command) {
    case kCmdShowFeatures:
      right_view_->SetShowFeatures(!right_view_->ShowFeatures());
      break;
    case kCmdShowSingularPoints:
      right_view_->SetShowSingularPoints(!right_view_->ShowSingularPoints());
      break;
    case kCmdShowBlockedOrientations:
      right_view_->SetShowOrientations(!right_view_->ShowOrientations());
      break;
    default:
      break;
  }
  for (CArcView* view : {left_view_, right_view_}) {
    if (view->HasHandle()) view->Invalidate();
  }
  ApplyCommandState();
}

void CMainForm::SaveImage(const CGrayImage& image) {
  if (image.IsEmpty()) return;
  save_dialog_.file_name.clear();
  if (save_dialog_.Execute(this) != kDialogOk) return;
  if (!image.SaveToFile(save_dialog_.file_name, save_dialog_.filter_index)) {
    throw CException("Can not save image to file \"" + save_dialog_.file_name + "\"");
  }
}

void CMainForm::EditDemoOptions() {
  EditOptions(this, settings_.options);
}

void CMainForm::EditDatabase() {
  DatabaseSettings database = DatabaseSettings::Of(settings_.main_form);
  if (!EditDatabaseSettings(this, database)) return;
  if (database == DatabaseSettings::Of(settings_.main_form)) return;
  database.StoreIn(settings_.main_form);
  work_->ReopenDatabase();
}

void CMainForm::EditEngineOptions() {
  settings_.engine.ReadFromEngine();
  EngineOptions options = settings_.engine;
  auto form = std::make_unique<CArcOptionsForm>(options, EngineOptions{});
  form->SetText(std::string(kEngineName) + " Options");
  form->SetParent(this);
  if (form->ShowModal() != kModalResultOk) return;
  settings_.engine = form->Result();
  settings_.engine.WriteToEngine();
}

void CMainForm::ShowAbout() {
  ComponentIdentity scanner_manager;
  try {
    scanner_manager.name = SensiqName(0);
    scanner_manager.version_high = SensiqVersionHigh(0);
    scanner_manager.version_low = SensiqVersionLow(0);
    scanner_manager.notice = SensiqNotice(0);
  } catch (const std::exception& error) {
    scanner_manager.notice = error.what();
  }
  ShowAboutForm(this, scanner_manager);
}

}  // namespace dactyra
