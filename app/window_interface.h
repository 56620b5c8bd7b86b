// What the demo's work logic needs from its main window: the two logs, the progress
// displays, the results list, the status bar, the two image views, the command state,
// message boxes, the entry form, the wait window, the file dialogs and the ROC window.
// The Qt main form, the command-line front end and the tests' recording window implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "base/message_box.h"
#include "roc/roc_scores.h"

namespace dactyra {

class CGUILog;
class CGUIThread;
class CGrayImage;
class IThreadDispatcher;
struct UnpackedFeatures;

// The two progress displays: the main log panel's (tasks) and the identification panel's.
enum class ProgressPanel { kTask, kIdentification };

struct ProgressDisplay {
  bool bar_visible = false;
  int32_t range = 0;
  int32_t position = 0;
  std::string label;
  // The label shows only while the panel's activity runs.
  bool label_visible = false;
  bool operator==(const ProgressDisplay& other) const {
    return bar_visible == other.bar_visible && range == other.range && position == other.position &&
           label == other.label && label_visible == other.label_visible;
  }
};

// One row of the identification results list, as its five columns show it:
// "G", "Result", "Similarity", "Record ID", "Finger ID".
struct ResultRow {
  std::string g;
  std::string result;
  std::string similarity;
  std::string record_id;
  std::string finger_id;
};

// Everything the window's commands, caption and labels show; recomputed after every change
// of slots, flags or mode.
struct CommandState {
  std::string caption;
  // The main log panel's activity label.
  std::string activity;
  // "Stop", "S&top <activity>" or "Stopping <activity>".
  std::string stop_text;
  bool stop_enabled = false;
  // The identification panel's own Stop button.
  bool identification_stop_enabled = false;
  // "&Clear", the four mode commands, "&Clear database", "Clear &main log",
  // "Clear &scanner log", "Calculate &ROC", "&Options...", engine options.
  bool idle_commands_enabled = false;
  bool open_images_enabled = false;
  bool open_file_list_enabled = false;
  bool save_enabled = false;
  bool save_right_enabled = false;
  // The checked mode command (kModeNone: none checked).
  ArcDemoMode checked_mode = kModeNone;
  bool task_progress_visible = false;
  bool identification_progress_visible = false;
};

// The file list entry form in its single-entry use: what the operator confirms before images
// are enrolled or identified.
enum class EntryFormMode { kEnroll, kIdentify };

struct EntryFormRequest {
  EntryFormMode mode = EntryFormMode::kEnroll;
  // Several files are being opened: the finger ID is a template for each of them.
  bool several_entries = false;
  // The image comes from a scanner: the name is the scanner's.
  bool scanner_source = false;
  std::string name;
  int32_t resolution = 0;
  // The finger-ID template; the operator's edit comes back here.
  std::string finger_id;
};

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;

  virtual CGUILog& MainLog() = 0;
  virtual CGUILog& ScannerLog() = 0;
  // Where the work's threads send their messages; the window hands each of them to
  // CMainWindow::HandleMessage on its own thread.
  virtual IThreadDispatcher& Dispatcher() = 0;
  // The application's title: window caption and message box caption.
  virtual std::string Title() const = 0;

  virtual void SetProgress(ProgressPanel panel, const ProgressDisplay& display) = 0;

  virtual void ClearResults() = 0;
  // Appends one batch of rows; the list does not redraw until the batch is in.
  virtual void AddResultRows(const std::vector<ResultRow>& rows) = 0;

  virtual void SetStatusBar(const std::string& records_part, const std::string& source_part) = 0;

  // Left view: the current image (null empties the view). Right view: the processed image
  // with its features (null empties). Resolutions are at least 1.
  virtual void ShowLeftImage(const CGrayImage* image, int32_t resolution) = 0;
  virtual void ShowRightImage(const CGrayImage* image, const UnpackedFeatures* features,
                              int32_t resolution) = 0;

  virtual void UpdateCommands(const CommandState& state) = 0;

  // Modal; the work logic accounts its time as a pause of the running task.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageButtons buttons, MessageIcon icon) = 0;

  // The entry form; false when cancelled.
  virtual bool EditEntry(EntryFormRequest& request) = 0;

  // Runs the thread (suspended, not yet started) while a modal "Please wait" window shows the
  // text; returns when the thread's end message has arrived. The thread's progress reports are
  // not answered (they get 0). RunThreadModally below does this without a window.
  virtual void RunWithWaitWindow(CGUIThread& thread, const std::string& text) = 0;

  // The ROC window, modal, over the pairs' scores of a finished calculation.
  virtual void ShowRocWindow(const RocScores& scores) = 0;

  // File dialogs. False when cancelled.
  virtual bool AskImageFiles(const std::string& directory, std::vector<std::string>& files) = 0;
  virtual bool AskFileList(const std::string& directory, std::string& file) = 0;
};

// Runs a suspended thread to its end on the calling thread's own message loop: the thread's
// sent messages get 0, its end message ends the wait. Raises "Thread running" for a thread
// that already runs.
void RunThreadModally(CGUIThread& thread);

}  // namespace dactyra
