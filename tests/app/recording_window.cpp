#include "tests/app/recording_window.h"

namespace dactyra::test {

CRecordingWindow::CRecordingWindow()
    : loop_([this](const ThreadMessage& message) -> intptr_t {
        return work_ != nullptr ? work_->HandleMessage(message) : 0;
      }) {
  main_log_.SetControl(&main_output);
  scanner_log_.SetControl(&scanner_output_);
}

CRecordingWindow::~CRecordingWindow() {
  main_log_.SetControl(nullptr);
  scanner_log_.SetControl(nullptr);
}

bool CRecordingWindow::RunUntil(const std::function<bool()>& condition,
                                std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop_.ProcessOne(std::chrono::milliseconds(50));
  }
  return true;
}

bool CRecordingWindow::RunUntilIdle(std::chrono::seconds timeout) {
  return RunUntil([this] { return work_ == nullptr || !work_->Busy(); }, timeout);
}

std::vector<std::string> CRecordingWindow::Lines() const {
  std::vector<std::string> lines;
  for (const auto& line : main_output.lines) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void CRecordingWindow::SetProgress(ProgressPanel panel, const ProgressDisplay& display) {
  if (panel == ProgressPanel::kTask) {
    task_progress = display;
    if (task_labels.empty() || task_labels.back() != display.label) {
      task_labels.push_back(display.label);
    }
  } else {
    identification_progress = display;
  }
}

void CRecordingWindow::AddResultRows(const std::vector<ResultRow>& batch) {
  rows.insert(rows.end(), batch.begin(), batch.end());
}

void CRecordingWindow::UpdateCommands(const CommandState& state) {
  commands = state;
  if (activities.empty() || activities.back() != state.activity) {
    activities.push_back(state.activity);
  }
}

MessageAnswer CRecordingWindow::ShowMessage(const std::string& text, const std::string&,
                                            MessageButtons buttons, MessageIcon icon) {
  boxes.push_back({text, buttons, icon});
  if (while_box_open) while_box_open(boxes.back());
  if (!answers.empty()) {
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return buttons == MessageButtons::kYesNo || buttons == MessageButtons::kYesNoCancel
             ? MessageAnswer::kYes
             : MessageAnswer::kOk;
}

bool CRecordingWindow::EditEntry(EntryFormRequest& request) {
  entries.push_back(request);
  return accept_entry;
}

void CRecordingWindow::RunWithWaitWindow(CGUIThread& thread, const std::string& text) {
  wait_texts.push_back(text);
  RunThreadModally(thread);
}

}  // namespace dactyra::test
