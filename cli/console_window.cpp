#include "cli/console_window.h"

#include <unistd.h>

#include "base/text.h"

namespace dactyra::cli {

CConsoleWindow::CConsoleWindow(AnswerPolicy policy)
    : policy_(policy),
      progress_on_terminal_(isatty(STDERR_FILENO) != 0),
      loop_([this](const ThreadMessage& message) -> intptr_t {
        return work_ != nullptr ? work_->HandleMessage(message) : 0;
      }) {
  main_log_.SetControl(&main_output_);
  scanner_log_.SetControl(&scanner_output_);
}

CConsoleWindow::~CConsoleWindow() {
  ClearProgressLine();
  main_log_.SetControl(nullptr);
  scanner_log_.SetControl(nullptr);
}

void CConsoleWindow::RunUntilIdle() {
  while (work_ != nullptr && work_->Busy()) loop_.ProcessOne(std::chrono::milliseconds(100));
  ClearProgressLine();
}

void CConsoleWindow::ClearProgressLine() {
  if (!progress_shown_.empty()) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress_shown_.clear();
  }
}

void CConsoleWindow::SetProgress(ProgressPanel panel, const ProgressDisplay& display) {
  if (!progress_on_terminal_) return;
  const std::string text =
      display.label_visible && !display.label.empty()
          ? (panel == ProgressPanel::kTask ? "" : "Identification: ") + display.label
          : "";
  if (text.empty()) {
    ClearProgressLine();
    return;
  }
  // A terminal line is cheap, but not at the rate of a fast identification.
  const auto now = std::chrono::steady_clock::now();
  if (text == progress_shown_ || now - last_progress_ < std::chrono::milliseconds(200)) return;
  last_progress_ = now;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  progress_shown_ = text;
}

void CConsoleWindow::AddResultRows(const std::vector<ResultRow>& rows) {
  ClearProgressLine();
  for (const auto& row : rows) {
    std::printf("  G %s  %s  Similarity %s  Record ID %s  Finger ID \"%s\"\n", row.g.c_str(),
                row.result.c_str(), row.similarity.c_str(), row.record_id.c_str(),
                EscapeControlCharacters(row.finger_id).c_str());
  }
  std::fflush(stdout);
}

void CConsoleWindow::SetStatusBar(const std::string& records_part,
                                  const std::string& /*source_part*/) {
  status_records_ = records_part;
}

MessageAnswer CConsoleWindow::ShowMessage(const std::string& text, const std::string& caption,
                                          MessageButtons buttons, MessageIcon icon) {
  ClearProgressLine();
  std::fflush(stdout);
  if (icon == MessageIcon::kError) ++error_boxes_;
  MessageAnswer answer = MessageAnswer::kOk;
  switch (buttons) {
    case MessageButtons::kOk:
    case MessageButtons::kOkCancel:
      answer = MessageAnswer::kOk;
      break;
    case MessageButtons::kYesNo:
    case MessageButtons::kYesNoCancel:
      if (policy_ == AnswerPolicy::kYes) {
        answer = MessageAnswer::kYes;
      } else if (policy_ == AnswerPolicy::kNo) {
        answer = MessageAnswer::kNo;
        ++declined_;
      } else {
        stopped_by_policy_ = true;
        answer =
            buttons == MessageButtons::kYesNoCancel ? MessageAnswer::kCancel : MessageAnswer::kNo;
      }
      break;
  }
  static const char* const kAnswerNames[] = {"OK", "Cancel", "Yes", "No"};
  std::fprintf(stderr, "%s: %s [%s]\n", EscapeControlCharacters(caption).c_str(),
               EscapeControlCharacters(text, true).c_str(), kAnswerNames[static_cast<int>(answer)]);
  std::fflush(stderr);
  return answer;
}

void CConsoleWindow::RunWithWaitWindow(CGUIThread& thread, const std::string& /*text*/) {
  RunThreadModally(thread);
}

}  // namespace dactyra::cli
