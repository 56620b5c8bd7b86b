// A main window for tests: records the log lines, message boxes, result rows, progress and
// command states, and answers message boxes and the entry form as the test scripts them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_interface.h"
#include "base/event_loop.h"
#include "base/log.h"

namespace dactyra::test {

// Keeps a log's completed lines.
class CLineRecorder : public ILogOutput {
 public:
  void Clear() override { lines.clear(), current.clear(); }
  void PutLine(const std::string& text) override {
    lines.push_back(current + text);
    current.clear();
  }
  void PutText(const std::string& text) override { current += text; }

  std::vector<std::string> lines;
  std::string current;
};

struct RecordedBox {
  std::string text;
  MessageButtons buttons;
  MessageIcon icon;
};

class CRecordingWindow : public IMainWindow {
 public:
  CRecordingWindow();
  ~CRecordingWindow() override;

  void Attach(CMainWindow* work) { work_ = work; }
  // Handles messages until the work is idle; false after the timeout.
  bool RunUntilIdle(std::chrono::seconds timeout = std::chrono::seconds(120));
  // Handles messages until the condition holds; false after the timeout.
  bool RunUntil(const std::function<bool()>& condition,
                std::chrono::seconds timeout = std::chrono::seconds(60));

  // Main log lines, blank ones left out.
  std::vector<std::string> Lines() const;

  CGUILog& MainLog() override { return main_log_; }
  CGUILog& ScannerLog() override { return scanner_log_; }
  IThreadDispatcher& Dispatcher() override { return loop_; }
  std::string Title() const override { return "Dactyra Demo"; }
  void SetProgress(ProgressPanel panel, const ProgressDisplay& display) override;
  void ClearResults() override { rows.clear(); }
  void AddResultRows(const std::vector<ResultRow>& batch) override;
  void SetStatusBar(const std::string& records_part, const std::string& source_part) override {
    status_records = records_part;
    status_source = source_part;
  }
  void ShowLeftImage(const CGrayImage* image, int32_t) override { left_shown = image != nullptr; }
  void ShowRightImage(const CGrayImage* image, const UnpackedFeatures*, int32_t) override {
    right_shown = image != nullptr;
  }
  void UpdateCommands(const CommandState& state) override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  bool EditEntry(EntryFormRequest& request) override;
  void RunWithWaitWindow(CGUIThread& thread, const std::string& text) override;
  void ShowRocWindow(const RocScores&) override {}
  bool AskImageFiles(const std::string&, std::vector<std::string>&) override { return false; }
  bool AskFileList(const std::string&, std::string&) override { return false; }

  // Scripted answers, used in order; without one, OK and Yes.
  std::deque<MessageAnswer> answers;
  // Runs while a box is open, before it is answered (a person reading it: messages go on
  // being handled meanwhile when it calls RunUntil).
  std::function<void(const RecordedBox&)> while_box_open;
  bool accept_entry = true;

  CLineRecorder main_output;
  std::vector<RecordedBox> boxes;
  std::vector<ResultRow> rows;
  std::vector<EntryFormRequest> entries;
  std::vector<std::string> wait_texts;
  std::vector<std::string> activities;
  std::vector<std::string> task_labels;
  ProgressDisplay task_progress;
  ProgressDisplay identification_progress;
  CommandState commands;
  std::string status_records;
  std::string status_source;
  bool left_shown = false;
  bool right_shown = false;

 private:
  CLineRecorder scanner_output_;
  CGUILog main_log_;
  CGUILog scanner_log_;
  CMainWindow* work_ = nullptr;
  CEventLoop loop_;
};

}  // namespace dactyra::test
