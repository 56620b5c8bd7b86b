// The demo's main window without its display: modes, tasks and their progress, the road of
// one image (extraction, then enrollment, generalization, verification or identification)
// and the database's start-up open. Every operation runs on the window's thread; the window
// (IMainWindow) shows what this decides and hands the threads' messages to HandleMessage,
// which gives each to the activity it belongs to: the file-list run (CFileListRun), the
// identification (CIdentification) or the task in the task slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/file_list_run.h"
#include "app/identification.h"
#include "app/main_window_state.h"
#include "app/settings.h"
#include "app/window_interface.h"
#include "database/fingerprint_database.h"
#include "facade/unpacked_features.h"
#include "filelists/file_list.h"
#include "imaging/gray_image.h"

namespace dactyra {

// One image of a generalization or verification set.
struct CollectedImage {
  int32_t resolution = 0;
  CGrayImage image;
  CGrayImage processed;
  UnpackedFeatures features;
  std::string finger_id;
};

// The database file named in the settings, resolved against the program's file folder; a
// postgresql:// URI as it is.
std::string ResolveDatabasePath(const std::string& file_name);
// The settings' data source: a server's connection string as it is, else the resolved file.
std::string ResolveDataSource(const MainFormSettings& main_form);

class CDBThread;

class CMainWindow {
 public:
  static constexpr int32_t kGeneralizationImages = 3;
  static constexpr int32_t kVerificationImages = 2;

  // settings: the demo's options and window state, owned by the front end, which loads and
  // saves them; the entry form's edits land there.
  CMainWindow(IMainWindow& window, Settings& settings);
  CMainWindow(const CMainWindow&) = delete;
  CMainWindow& operator=(const CMainWindow&) = delete;
  // The owner ends the work first (CanClose, then its loop until idle).
  ~CMainWindow();

  // A thread's message, on the window's thread; the result answers sent messages.
  intptr_t HandleMessage(const ThreadMessage& message);

  // --- modes, tasks and commands
  ArcDemoMode Mode() const { return state_.mode; }
  const CMainWindowState& State() const { return state_; }
  bool Busy() const { return state_.Busy(); }
  void SwitchMode(ArcDemoMode mode);
  // Remembers the mode to enter when the running task has ended.
  void SetPendingMode(ArcDemoMode mode);
  void StartTask(std::unique_ptr<CTaskThread> task);
  void Stop();
  // The identification panel's Stop button.
  void StopIdentification();
  bool CanClose();
  // An error box (or a question) whose time counts as pause of the running task. During a
  // file-list run in Enrollment or Identification it offers Cancel, which stops the run.
  bool ReportProcessingError(const std::string& text, bool question);
  void RefreshCommands();
  void RefreshStatusBar();
  CommandState Commands() const;

  // --- the database
  CFingerprintDatabase& Database() { return database_; }
  // The start-up open: a missing file is created when the settings say so; no file leaves
  // the program offline. A PostgreSQL server's missing table is created when the settings
  // say so. The pending mode follows once the database step is over.
  void OpenDatabaseAtStartup(const std::string& path);
  // Asks, then clears under the wait window.
  void ClearDatabase();
  // At exit, when connected.
  void CloseDatabase();
  // After the settings named another database: the open one is closed and the settings'
  // one opened as at start-up. Refused while busy.
  void ReopenDatabase();

  // --- images
  // False when the image could not be loaded (the error is shown).
  bool ProcessImageFile(const std::string& file_name, int32_t resolution,
                        const std::string& finger_id);
  void OnScannerImage(const std::string& scanner_name, int32_t width, int32_t height,
                      const uint8_t* pixels, int32_t resolution);
  void ClearWork();
  // Menu "&Open..": the dialog, the checks of the mode and the entry form.
  void OpenImages();
  // Images chosen without the dialog (the command-line tool): the checks of the mode and the
  // entry form, then the selection is processed.
  void OpenImageFiles(const std::vector<std::string>& files);
  // Menu "Open file &list...".
  void OpenFileList();
  // A file list chosen without the dialog; false when it was not started (the error shown).
  // Refused, like the menu command, outside modes Enrollment and Identification.
  bool OpenFileListFile(const std::string& file_name);
  // One entry at once, several as a file-list run.
  void ProcessSelection();
  const CFileList& Selection() const { return file_list_.Selection(); }

  // --- what the tasks' reports read
  IMainWindow& Window() { return window_; }
  CGUILog& MainLog();
  const Settings& GetSettings() const { return settings_; }
  const FileListStatistics& Statistics() const { return file_list_.Statistics(); }
  bool FileListRunning() const;
  const CGrayImage& CurrentImage() const { return current_image_; }
  const CGrayImage& ProcessedImage() const { return processed_image_; }
  const UnpackedFeatures& CurrentFeatures() const { return current_features_; }
  const std::string& FingerId() const { return finger_id_; }
  int32_t Resolution() const { return resolution_; }
  int32_t GeneralizationPosition() const { return generalization_position_; }
  int32_t VerificationPosition() const { return verification_position_; }

 private:
  // Tasks and progress.
  void OnTaskStage(const std::string& text);
  void OnTaskTotal(int64_t total);
  // False asks the task to stop.
  bool OnTaskStep(int64_t step);
  // False asks the identification to stop.
  bool OnIdentificationResults(const IdentificationMessage& message);
  void OnThreadFinished(CGUIThread* thread);
  void OnTaskFinished();
  void ReleaseSlot(CGUIThread* thread);
  void ResetTaskProgress();
  void ResetIdentificationProgress();
  // Runs a database clear or close under the wait window and logs its time or failure.
  void RunDatabaseTask(CDBThread& thread, const std::string& done);
  void ShowTaskProgress();
  void ShowIdentificationProgress();
  void EnterPendingMode();
  uint32_t Elapsed(uint32_t since) const;

  // The road of one image.
  // ready_features: a record read from a file, which skips extraction (empty: extract).
  void StartExtraction(std::vector<uint8_t> ready_features = {});
  void OnExtractionFinished();
  // The steps of OnExtractionFinished. Logs and shows the extraction's result and takes its
  // features; returns whether the image goes on.
  bool TakeExtractionResult(const CExtractionThread& thread);
  void CountInFileListStatistics(const CExtractionThread& thread, bool goes_on);
  // Enrollment with generalization and verification collect images first: returns whether
  // the collection is complete and goes on (false: collecting, or aborted).
  bool CollectImage(bool goes_on);
  // Runs the mode's work on the image; returns whether an identification was started
  // (it finishes the image's road itself).
  bool HandOverByMode();
  void ResumeFileList();
  void FileListStep(int32_t index);

  // Enrollment, generalization, verification, identification.
  bool Enroll();
  // Counts a failed enrollment or identification in the running file list's statistics.
  void CountFailure();
  void GeneralizeAndEnroll();
  void Verify();
  bool StartIdentification();
  // On the server when the settings say so and the database is a server's; else against the
  // store.
  std::unique_ptr<CIdentificationThread> MakeIdentificationThread(
      IThreadDispatcher* owner, const uint8_t* record, int32_t size, bool use_g, int32_t percent,
      bool match_all, bool all_rows, const std::string& stored_finger_id);
  bool IdentifiesOnServer() const;
  void OnIdentificationFinished();
  bool AskScannerFingerId();
  // A message box; its time counts as pause of the running task only when the task waits
  // for it (below).
  MessageAnswer Ask(const std::string& text, MessageButtons buttons, MessageIcon icon);

  IMainWindow& window_;
  Settings& settings_;
  CMainWindowState state_;
  CFingerprintDatabase database_;
  // Messages of the threads being handled (nested while a box's loop runs). A box shown
  // meanwhile holds the task: its thread waits for the answer, or the entry's road goes on
  // only after it. A box the operator opens between messages (the question on closing)
  // does not: the task goes on behind it.
  int32_t messages_in_hand_ = 0;

  // The image in work.
  bool from_scanner_ = false;
  std::string scanner_name_;
  CGrayImage current_image_;
  CGrayImage processed_image_;
  UnpackedFeatures current_features_;
  int32_t resolution_ = 0;
  std::string finger_id_;
  CollectedImage generalization_[kGeneralizationImages];
  int32_t generalization_position_ = 0;
  CollectedImage verification_[kVerificationImages];
  int32_t verification_position_ = 0;

  // The activities on the window's thread.
  CIdentification identification_;
  CFileListRun file_list_;
};

}  // namespace dactyra
