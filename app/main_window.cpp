#include "app/main_window.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "app/database_threads.h"
#include "app/file_list_thread.h"
#include "base/exception.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/paths.h"
#include "base/program_paths.h"
#include "base/text.h"
#include "database/connection_string.h"

namespace dactyra {

uint32_t TickCount() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

double HighResolutionSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ResolveDatabasePath(const std::string& file_name) {
  if (file_name.empty() || IsPostgreSqlUri(file_name)) return file_name;
  return MakeAbsolutePath(ProgramFileFolder(UserFolderKind::kData), file_name);
}

std::string ResolveDataSource(const MainFormSettings& main_form) {
  if (DatabaseProviderOf(main_form.database_provider, main_form.database_file_name) ==
      CFingerprintDatabase::kPostgreSqlProvider) {
    return main_form.database_file_name;
  }
  return ResolveDatabasePath(main_form.database_file_name);
}

CMainWindow::CMainWindow(IMainWindow& window, Settings& settings)
    : window_(window), settings_(settings) {
  state_.pending_mode = settings.main_form.mode;
  state_.pending_mode_set = true;
  ResetTaskProgress();
  ResetIdentificationProgress();
  RefreshStatusBar();
  RefreshCommands();
}

CMainWindow::~CMainWindow() = default;

CGUILog& CMainWindow::MainLog() {
  return window_.MainLog();
}

bool CMainWindow::FileListRunning() const {
  return dynamic_cast<const CFileListThread*>(state_.task.get()) != nullptr;
}

intptr_t CMainWindow::HandleMessage(const ThreadMessage& message) {
  struct InHand {
    int32_t& count;
    explicit InHand(int32_t& c) : count(c) { ++count; }
    ~InHand() { --count; }
  } in_hand(messages_in_hand_);
  // A failure in a handler must not leave the window's loop: it is shown and the message is
  // answered as a stop.
  try {
    switch (message.id) {
      case kMsgThreadFinished:
        OnThreadFinished(ThreadFinishedMessage::Unpack(message).thread);
        return 0;
      case kMsgTaskStage:
        OnTaskStage(*TaskStageMessage::Unpack(message).name);
        return 0;
      case kMsgTaskProgress: {
        const TaskProgressMessage progress = TaskProgressMessage::Unpack(message);
        if (progress.kind == TaskProgressMessage::Kind::kTotal) {
          OnTaskTotal(progress.value);
          return 0;
        }
        return OnTaskStep(progress.value) ? kAnswerGoOn : kAnswerStop;
      }
      case kMsgIdentificationResults:
        return OnIdentificationResults(IdentificationMessage::Unpack(message)) ? kAnswerGoOn
                                                                               : kAnswerStop;
      default:
        return 0;
    }
  } catch (const std::exception& error) {
    MainLog().WriteLine(std::string(error.what()));
    Ask(error.what(), MessageButtons::kOk, MessageIcon::kError);
    if (message.id == kMsgThreadFinished) {
      ReleaseSlot(ThreadFinishedMessage::Unpack(message).thread);
    }
    return 0;
  }
}

void CMainWindow::ReleaseSlot(CGUIThread* thread) {
  // An end handler that failed half-way: the thread has ended, so its slot is emptied
  // anyway, or the window would stay busy for good.
  if (thread == nullptr) return;
  if (thread == state_.task.get()) {
    state_.task.reset();
    state_.stop_task = false;
    ResetTaskProgress();
  } else if (thread == state_.extraction.get()) {
    state_.extraction.reset();
    from_scanner_ = false;
    ResumeFileList();
  } else if (thread == state_.identification.get()) {
    state_.identification.reset();
    state_.stop_identification = false;
    ResetIdentificationProgress();
    ResumeFileList();
  } else {
    return;
  }
  MainLog().EndLine();
  RefreshCommands();
}

// ----- modes and commands

void CMainWindow::SwitchMode(ArcDemoMode mode) {
  if (Busy() || mode == state_.mode) return;
  state_.mode = mode;
  MainLog().WriteLine("Switching to mode: %s", ArcDemoModeName(mode).c_str());
  MainLog().EndLine();
  ClearWork();
  RefreshCommands();
}

void CMainWindow::SetPendingMode(ArcDemoMode mode) {
  state_.pending_mode = mode;
  state_.pending_mode_set = true;
}

void CMainWindow::EnterPendingMode() {
  if (!state_.pending_mode_set) return;
  state_.pending_mode_set = false;
  SwitchMode(state_.pending_mode);
}

CommandState CMainWindow::Commands() const {
  CommandState commands;
  const bool busy = state_.Busy();
  const bool stopping = state_.Stopping();
  std::string activity_name;
  if (state_.task) {
    activity_name = state_.task->Name();
    commands.activity = state_.task->Text();
  } else if (state_.extraction) {
    activity_name = "Extraction";
    commands.activity = "Extracting";
  } else if (state_.identification) {
    activity_name = "Identification";
    commands.activity = "Identificating";
  } else if (state_.mode == kModeEnrollmentWithGen || state_.mode == kModeVerification) {
    const bool generalization = state_.mode == kModeEnrollmentWithGen;
    const int32_t images = generalization ? kGeneralizationImages : kVerificationImages;
    const int32_t position = generalization ? generalization_position_ : verification_position_;
    commands.activity = position == 0
                            ? FormatText("Waiting for %d images", images)
                            : FormatText("Waiting for image %d of %d", position + 1, images);
  } else {
    commands.activity = "Waiting for image(s)";
  }
  if (busy && stopping) commands.activity += " [stopping]";

  commands.stop_text = busy ? (stopping ? "Stopping " : "S&top ") + activity_name : "Stop";
  commands.stop_enabled = busy && state_.Stoppable() && !stopping;
  commands.identification_stop_enabled =
      state_.identification != nullptr && !state_.stop_identification;
  commands.idle_commands_enabled = !busy;
  commands.open_images_enabled = !busy && state_.mode != kModeNone;
  commands.open_file_list_enabled =
      !busy && (state_.mode == kModeEnrollment || state_.mode == kModeIdentification);
  commands.save_enabled = !busy && !current_image_.IsEmpty();
  commands.save_right_enabled = !busy && !processed_image_.IsEmpty();
  commands.checked_mode = state_.mode;
  commands.task_progress_visible = state_.task != nullptr;
  commands.identification_progress_visible = state_.identification != nullptr;

  commands.caption = window_.Title();
  if (state_.mode != kModeNone) commands.caption += " - " + ArcDemoModeName(state_.mode);
  if (busy) commands.caption += " - " + commands.activity;
  return commands;
}

void CMainWindow::RefreshCommands() {
  window_.UpdateCommands(Commands());
  ShowTaskProgress();
  ShowIdentificationProgress();
}

void CMainWindow::RefreshStatusBar() {
  std::string records = "Records in the database: " + IntToText(database_.GetDatabaseRecordCount());
  if (!database_.IsConnected()) records += " (Offline)";
  window_.SetStatusBar(records, database_.GetDataSource());
}

void CMainWindow::Stop() {
  if (state_.task) state_.stop_task = true;
  if (state_.identification && !state_.stop_identification) state_.stop_identification = true;
  RefreshCommands();
}

void CMainWindow::StopIdentification() {
  if (state_.identification) state_.stop_identification = true;
  RefreshCommands();
}

bool CMainWindow::CanClose() {
  if (!Busy()) return true;
  if ((state_.task || state_.identification) && !state_.Stopping()) {
    if (Ask(Commands().activity + " is in progress.\nDo you want to stop it?",
            MessageButtons::kYesNo, MessageIcon::kQuestion) == MessageAnswer::kYes) {
      Stop();
    }
  }
  return false;
}

MessageAnswer CMainWindow::Ask(const std::string& text, MessageButtons buttons, MessageIcon icon) {
  const bool holds_task = messages_in_hand_ > 0;
  const uint32_t start = TickCount();
  const MessageAnswer answer = window_.ShowMessage(text, window_.Title(), buttons, icon);
  if (holds_task) state_.pause_total += TickCount() - start;
  return answer;
}

bool CMainWindow::ReportProcessingError(const std::string& text, bool question) {
  const bool offer_cancel =
      FileListRunning() && (state_.mode == kModeEnrollment || state_.mode == kModeIdentification);
  MessageAnswer answer;
  if (offer_cancel) {
    answer = Ask(text + "\nPress Cancel to stop file list",
                 question ? MessageButtons::kYesNoCancel : MessageButtons::kOkCancel,
                 question ? MessageIcon::kWarning : MessageIcon::kError);
  } else {
    answer = Ask(text, question ? MessageButtons::kYesNo : MessageButtons::kOk,
                 question ? MessageIcon::kWarning : MessageIcon::kError);
  }
  switch (answer) {
    case MessageAnswer::kOk:
    case MessageAnswer::kYes:
      return true;
    case MessageAnswer::kCancel:
      Stop();
      return false;
    case MessageAnswer::kNo:
      break;
  }
  return false;
}

// ----- tasks and their progress

uint32_t CMainWindow::Elapsed(uint32_t since) const {
  // A pause may have begun before the stage did; an elapsed time is never negative.
  const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(TickCount() - since)) -
                          static_cast<int64_t>(state_.pause_total);
  return elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0;
}

void CMainWindow::StartTask(std::unique_ptr<CTaskThread> task) {
  if (state_.task) throw CException("Thread running");
  CTaskThread* const thread = task.get();
  state_.task = std::move(task);
  ResetTaskProgress();
  RefreshCommands();
  CGUILog& log = MainLog();
  if (!log.GetCurrentLine().empty()) log.WriteText(". ");
  log.WriteLine(thread->Name() + " started...");
  state_.pause_total = 0;
  state_.task_start_tick = TickCount();
  thread->Resume();
}

void CMainWindow::ResetTaskProgress() {
  state_.task_progress = TaskProgress();
  state_.task_progress.stage_start = TickCount();
  ShowTaskProgress();
}

void CMainWindow::ResetIdentificationProgress() {
  identification_.ResetProgress();
  ShowIdentificationProgress();
}

void CMainWindow::ShowTaskProgress() {
  ProgressDisplay display;
  // A progress bar counts in 32 bits: larger totals are shown scaled down.
  const int64_t total = state_.task_progress.total;
  const int64_t scale = total > INT32_MAX ? total / INT32_MAX + 1 : 1;
  display.range = static_cast<int32_t>(total / scale);
  display.position = static_cast<int32_t>(state_.task_progress.position / scale);
  display.bar_visible = state_.task_progress.total != 0;
  display.label = state_.task_progress.label;
  display.label_visible = state_.task != nullptr;
  window_.SetProgress(ProgressPanel::kTask, display);
}

void CMainWindow::ShowIdentificationProgress() {
  window_.SetProgress(ProgressPanel::kIdentification,
                      identification_.Progress(state_.identification != nullptr));
}

void CMainWindow::OnTaskStage(const std::string& text) {
  state_.task_progress.total = 0;
  state_.task_progress.label = text;
  state_.task_progress.stage_start = TickCount();
  ShowTaskProgress();
}

void CMainWindow::OnTaskTotal(int64_t total) {
  TaskProgress& progress = state_.task_progress;
  progress.total = total;
  progress.position = 0;
  progress.label.clear();
  progress.stage_start = TickCount();
  ShowTaskProgress();
}

bool CMainWindow::OnTaskStep(int64_t step) {
  if (state_.stop_task) return false;
  TaskProgress& progress = state_.task_progress;
  progress.position = step;
  const uint32_t elapsed = Elapsed(progress.stage_start);
  if (progress.total != 0) {
    progress.label = "Time elapsed: " + FormatMilliseconds(elapsed, 2);
    if (progress.position != 0) {
      const double whole = std::round(static_cast<double>(elapsed) / progress.position *
                                      static_cast<double>(progress.total));
      const double remaining = whole - elapsed;
      progress.label += "; remaining: " +
                        FormatMilliseconds(remaining > 0 ? static_cast<uint32_t>(remaining) : 0, 2);
    }
  } else {
    progress.label.clear();
  }
  ShowTaskProgress();
  if (dynamic_cast<CDBOpenThread*>(state_.task.get()) != nullptr) RefreshStatusBar();
  if (FileListRunning()) FileListStep(static_cast<int32_t>(step));
  return true;
}

void CMainWindow::OnThreadFinished(CGUIThread* thread) {
  if (thread == nullptr) return;
  if (thread == state_.task.get()) {
    OnTaskFinished();
  } else if (thread == state_.extraction.get()) {
    OnExtractionFinished();
  } else if (thread == state_.identification.get()) {
    OnIdentificationFinished();
  }
}

void CMainWindow::OnTaskFinished() {
  const uint32_t elapsed = Elapsed(state_.task_start_tick);
  CTaskThread& task = *state_.task;
  CGUILog& log = MainLog();
  log.WriteText(task.Name() + (task.Failed()      ? " failed"
                               : state_.stop_task ? " stopped"
                                                  : " complete"));
  try {
    task.Report(*this, elapsed);
  } catch (const std::exception& error) {
    log.EndLine();
    log.WriteLine(std::string(error.what()));
  }
  log.EndLine();
  state_.task.reset();
  state_.stop_task = false;
  ResetTaskProgress();
  RefreshCommands();
  RefreshStatusBar();
  EnterPendingMode();
}

// ----- the database

void CMainWindow::OpenDatabaseAtStartup(const std::string& path) {
  CGUILog& log = MainLog();
  const std::string provider = DatabaseProviderOf(settings_.main_form.database_provider, path);
  const bool server = provider == CFingerprintDatabase::kPostgreSqlProvider;
  // The rows stay on the server only when identification runs there; a file is always
  // loaded (also after a server's database was open).
  database_.SetLoadRecords(!server || !settings_.main_form.identify_on_server);
  if (server && !path.empty()) {
    // A server: its table is created there when missing and allowed.
    database_.SetCreateMissingTable(settings_.main_form.create_database_if_not_exists);
    StartTask(std::make_unique<CDBOpenThread>(&window_.Dispatcher(), database_, provider, path));
    return;
  }
  bool open = false;
  if (path.empty()) {
    log.WriteText("No database file specified");
  } else if (std::error_code error; !std::filesystem::exists(path, error)) {
    log.WriteText("Database file not found");
    if (settings_.main_form.create_database_if_not_exists) {
      // Completing the line ends it: the open task's line is a line of its own.
      log.WriteLine(". Creating");
      try {
        // The program's own data folder is made on first use; other folders are the user's.
        const std::string folder = GetDir(path);
        if (folder == UserProgramFolder(UserFolderKind::kData)) CreateDirectories(folder);
        CFingerprintDatabase::CreateFromTemplate(path);
        open = true;
      } catch (const std::exception& error) {
        log.WriteLine("Can not create database");
        Ask(error.what(), MessageButtons::kOk, MessageIcon::kError);
      }
    }
  } else {
    open = true;
  }
  if (open) {
    StartTask(std::make_unique<CDBOpenThread>(&window_.Dispatcher(), database_,
                                              CFingerprintDatabase::kProvider, path));
    return;
  }
  log.WriteLine(". Working offline");
  log.EndLine();
  RefreshStatusBar();
  EnterPendingMode();
}

void CMainWindow::ClearDatabase() {
  if (Busy()) return;
  if (Ask("Do you really want to clear database?", MessageButtons::kYesNo,
          MessageIcon::kQuestion) != MessageAnswer::kYes) {
    return;
  }
  CDBClearThread thread(nullptr, database_);
  RunDatabaseTask(thread, "Database cleared. Time: ");
}

void CMainWindow::CloseDatabase() {
  if (Busy() || !database_.IsConnected()) return;
  CDBCloseThread thread(nullptr, database_);
  RunDatabaseTask(thread, "Database closed. Time: ");
}

void CMainWindow::ReopenDatabase() {
  if (Busy()) return;
  CloseDatabase();
  if (Busy()) return;
  OpenDatabaseAtStartup(ResolveDataSource(settings_.main_form));
}

void CMainWindow::RunDatabaseTask(CDBThread& thread, const std::string& done) {
  const uint32_t start = TickCount();
  window_.RunWithWaitWindow(thread, thread.Text());
  CGUILog& log = MainLog();
  if (thread.Failed()) {
    log.WriteText(thread.Name() + " failed");
    Ask(thread.Error(), MessageButtons::kOk, MessageIcon::kError);
  } else {
    log.WriteText(done + FormatMilliseconds(TickCount() - start, 2));
  }
  log.EndLine();
  RefreshStatusBar();
}

}  // namespace dactyra
