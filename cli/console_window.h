// The demo's main window on a console: the main log on stdout, the scanner log on stderr,
// progress on stderr when it is a terminal, results list rows as they arrive, and message
// boxes answered by a policy chosen on the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_interface.h"
#include "base/event_loop.h"
#include "base/log.h"

namespace dactyra::cli {

// How questions are answered: Yes, No, or the run stops at the first one (the default).
enum class AnswerPolicy { kYes, kNo, kStop };

class CConsoleWindow : public IMainWindow {
 public:
  explicit CConsoleWindow(AnswerPolicy policy);
  ~CConsoleWindow() override;

  // The work whose threads' messages this window's loop hands on.
  void Attach(CMainWindow* work) { work_ = work; }
  // Handles the threads' messages until the work is idle.
  void RunUntilIdle();

  // A question was answered by stopping (policy kStop).
  bool StoppedByPolicy() const { return stopped_by_policy_; }
  // Questions answered No (policy kNo): what they declined was the user's choice.
  int32_t Declined() const { return declined_; }
  int32_t ErrorBoxes() const { return error_boxes_; }

  CGUILog& MainLog() override { return main_log_; }
  CGUILog& ScannerLog() override { return scanner_log_; }
  IThreadDispatcher& Dispatcher() override { return loop_; }
  std::string Title() const override { return "Dactyra Demo"; }
  void SetProgress(ProgressPanel panel, const ProgressDisplay& display) override;
  void ClearResults() override {}
  void AddResultRows(const std::vector<ResultRow>& rows) override;
  void SetStatusBar(const std::string& records_part, const std::string& source_part) override;
  void ShowLeftImage(const CGrayImage*, int32_t) override {}
  void ShowRightImage(const CGrayImage*, const UnpackedFeatures*, int32_t) override {}
  void UpdateCommands(const CommandState&) override {}
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                            MessageButtons buttons, MessageIcon icon) override;
  // The options are taken as they are: the command line has set them.
  bool EditEntry(EntryFormRequest&) override { return true; }
  void RunWithWaitWindow(CGUIThread& thread, const std::string& text) override;
  void ShowRocWindow(const RocScores&) override {}
  bool AskImageFiles(const std::string&, std::vector<std::string>&) override { return false; }
  bool AskFileList(const std::string&, std::string&) override { return false; }

  const std::string& StatusRecords() const { return status_records_; }

 private:
  void ClearProgressLine();

  AnswerPolicy policy_;
  bool progress_on_terminal_;
  CConsoleLogOutput main_output_{stdout};
  CConsoleLogOutput scanner_output_{stderr};
  CGUILog main_log_;
  CGUILog scanner_log_;
  CMainWindow* work_ = nullptr;
  CEventLoop loop_;
  std::string progress_shown_;
  std::chrono::steady_clock::time_point last_progress_{};
  std::string status_records_;
  bool stopped_by_policy_ = false;
  int32_t declined_ = 0;
  int32_t error_boxes_ = 0;
};

}  // namespace dactyra::cli
