// How the main form comes to life and goes away: the start-up lines of both logs, the
// settings, the scanners and the database's start-up open; at the end the database closed,
// the scanners released and the settings written.
#include <QCoreApplication>
#include <QEvent>

#include "base/operating_system.h"
#include "base/text.h"
#include "dactyra/sensiq.h"
#include "demo/main_form.h"
#include "facade/engine_facade.h"
#include "scanners/wrapper/sensiq_wrapper.h"
#include "ui/application.h"
#include "ui/fingerprint_view.h"
#include "ui/thread_dispatcher.h"

namespace dactyra {
namespace {

std::string VersionLine(const std::string& name, uint32_t high, uint32_t low) {
  return FormatText("%s    Version %u.%u.%u.%u", name.c_str(), high >> 16, high & 0xFFFFu,
                    low >> 16, low & 0xFFFFu);
}

}  // namespace

void CMainForm::WriteStartupLines() {
  const CApplication* application = GetApplication();
  const uint32_t high = application != nullptr ? application->VersionHigh() : 0x00010000u;
  const uint32_t low = application != nullptr ? application->VersionLow() : 0;
  main_log_.WriteLine(VersionLine(Title(), high, low));
  const OperatingSystemFacts os = ReadOperatingSystemFacts();
  // The casts make each argument match its %lu, since a printf-style format does not convert what
  // it is given.
  main_log_.WriteLine(
      "OS: %s. Version %lu.%lu (Build %lu). Service Pack Version %lu.%lu", os.name.c_str(),
      static_cast<unsigned long>(os.major_version), static_cast<unsigned long>(os.minor_version),
      static_cast<unsigned long>(os.build), static_cast<unsigned long>(os.service_pack_major),
      static_cast<unsigned long>(os.service_pack_minor));
  main_log_.WriteLine(EngineVersionText());
  main_log_.EndLine();
  scanner_log_.WriteLine(VersionLine(SensiqName(0), SensiqVersionHigh(0), SensiqVersionLow(0)));
  scanner_log_.EndLine();
}

void CMainForm::OnHandleCreated() {
  CForm::OnHandleCreated();
  // Settings are read once per form, so creating the handle again does not put the file's values
  // over options changed since.
  if (!settings_loaded_) {
    settings_loaded_ = true;
    LoadSettings();
  }
  // The caption is built here because it contains kEngineName; the ampersand makes the name's
  // first letter the menu mnemonic.
  if (CMenuItem* item = MainMenu()->FindByCommand(kCmdEngineOptions); item != nullptr) {
    item->SetCaption(std::string("&") + kEngineName + " options...");
  }
  ApplyCommandState();
  // This flag does more than prevent a second start: ShutDown does nothing until it is set. It is
  // set after LoadSettings, so a form that never got this far does not write unloaded settings to
  // the file.
  if (!scanners_started_) {
    scanners_started_ = true;
    StartScanners();
  }
}

void CMainForm::ShowSettingsError(const std::string& text, const std::string& caption) {
  MessageBox(text, caption, MessageIcon::kError, MessageButtons::kOk);
}

void CMainForm::LoadSettings() {
  // The namespace qualifier is required, because inside this method the member LoadSettings hides
  // the free function of the same name.
  dactyra::LoadSettings(settings_file_, settings_,
                        [this](const std::string& text, const std::string& caption) {
                          ShowSettingsError(text, caption);
                        });
  const MainFormSettings& main_form = settings_.main_form;
  right_view_->SetShowFeatures(main_form.show_features);
  right_view_->SetShowSingularPoints(main_form.show_singular_points);
  right_view_->SetShowOrientations(main_form.show_blocked_orientations);
  work_->SetPendingMode(main_form.mode);
}

void CMainForm::StartScanners() {
  // The form passes itself as the context, which the static callbacks cast back to CMainForm. It
  // must therefore stay alive until StopScanners has ended both the monitor and the captures.
  const int32_t monitor = SensiqSetMonitor(OnMonitorEvent, this);
  scanner_log_.WriteLine("SetMonitor: %s", SensiqResultText(monitor).c_str());
  scanner_log_.EndLine();
  std::vector<std::string> ids;
  SensiqListScanners(ids);
  scanner_log_.WriteLine(CountText(static_cast<int64_t>(ids.size()), "scanner", "scanners") +
                         " found");
  scanner_log_.EndLine();
  // Scanners refused for want of a lock marker would vanish without a word.
  const std::string lock_problem = SensiqLockFolderProblem();
  if (!lock_problem.empty()) scanner_log_.WriteLine(lock_problem);
  for (const std::string& id : ids) {
    const int32_t result = SensiqStartCapturing(id.c_str(), OnScannerImage, OnScannerEvent, this);
    // Only scanners whose capture started are remembered. A negative result is still logged below,
    // and the loop goes on to the next scanner.
    if (result >= 0) scanners_.push_back(id);
    scanner_log_.WriteLine("Starting capturing from scanner %s: %s", id.c_str(),
                           SensiqResultText(result).c_str());
  }
  // With no lock problem and no scanners, nothing has been written since the last EndLine, so
  // there is no open line to end.
  if (!scanner_log_.GetCurrentLine().empty()) scanner_log_.EndLine();
}

void CMainForm::OnFirstShow() {
  work_->OpenDatabaseAtStartup(ResolveDataSource(settings_.main_form));
}

bool CMainForm::CanClose() {
  return work_->CanClose();
}

void CMainForm::OnClose() {
  if (work_->Database().IsConnected()) work_->CloseDatabase();
}

void CMainForm::OnHandleDestroying() {
  // This comes before the base class handler because SaveSettings still reads the views and may
  // have to show an error box.
  ShutDown();
  CForm::OnHandleDestroying();
}

void CMainForm::ShutDown() {
  if (shut_down_ || !scanners_started_) return;
  shut_down_ = true;
  StopScanners();
  SaveSettings();
}

// The order matters: captures and monitor end first, then the events already posted to the
// dispatcher are delivered at once, while the dispatcher and the form still exist.
void CMainForm::StopScanners() {
  SensiqStopCapturing(nullptr);
  SensiqClearMonitor();
  scanners_.clear();
  // Deliveries already queued find their capture gone; handling them frees them.
  QCoreApplication::sendPostedEvents(dispatcher_.get(), QEvent::MetaCall);
}

// The reverse of LoadSettings: the current mode and the three display options are copied from the
// views into settings_, and the whole structure is written, so its other fields go out as they
// stand in memory.
void CMainForm::SaveSettings() {
  MainFormSettings& main_form = settings_.main_form;
  main_form.mode = work_->Mode();
  main_form.show_features = right_view_->ShowFeatures();
  main_form.show_singular_points = right_view_->ShowSingularPoints();
  main_form.show_blocked_orientations = right_view_->ShowOrientations();
  dactyra::SaveSettings(settings_file_, settings_,
                        [this](const std::string& text, const std::string& caption) {
                          ShowSettingsError(text, caption);
                        });
}

void CMainForm::OnScannerImage(const char* id, int32_t width, int32_t height, const uint8_t* pixels,
                               int32_t resolution, void* context) {
  auto* form = static_cast<CMainForm*>(context);
  // A null id is replaced by an empty string, as a std::string must not be built from a null
  // pointer; the two event callbacks below do the same.
  form->work_->OnScannerImage(id != nullptr ? id : "", width, height, pixels, resolution);
}

void CMainForm::OnScannerEvent(const char* id, int32_t code, void* context) {
  auto* form = static_cast<CMainForm*>(context);
  form->scanner_log_.WriteLine(ScannerEventText(code, id != nullptr ? id : ""));
}

void CMainForm::OnMonitorEvent(const char* id, int32_t code, void* context) {
  auto* form = static_cast<CMainForm*>(context);
  form->scanner_log_.WriteLine(MonitorEventText(code, id != nullptr ? id : ""));
}

}  // namespace dactyra
