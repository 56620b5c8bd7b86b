// A long operation of the main window that fills its task slot: database open, close and
// clear, a file-list run, a ROC calculation. It reports stages and progress through the
// thread messages (kMsgTaskStage, kMsgTaskProgress) and its end through kMsgThreadFinished.
#pragma once

#include <cstdint>
#include <string>

#include "base/thread.h"

namespace dactyra {

class CMainWindow;

class CTaskThread : public CGUIThread {
 public:
  ~CTaskThread() override;

  // Goes into log lines ("Database open started...").
  const std::string& Name() const { return name_; }
  // Goes into the activity label and the wait window ("Opening database").
  const std::string& Text() const { return text_; }
  bool Failed() const { return failed_; }

  // The task's own part of the end report, written on the main window's thread after
  // "<name> complete", " stopped" or " failed"; the caller ends the line afterwards.
  // elapsed_ms: the task's time without the message boxes shown meanwhile.
  virtual void Report(CMainWindow& window, uint32_t elapsed_ms);

 protected:
  CTaskThread(IThreadDispatcher* owner, std::string name, std::string text);

  void SetFailed(bool failed) { failed_ = failed; }

  // Open to the task's own helpers (the database open callback).
  using CGUIThread::SendProgress;
  using CGUIThread::SendProgressTotal;
  using CGUIThread::SendStage;

 private:
  std::string name_;
  std::string text_;
  bool failed_ = false;
};

}  // namespace dactyra
