// CWaitForm: the small "Please wait" window that shows while a worker runs a short database
// task (a close, a clear, the duplicate search). It starts the worker when it shows, takes the
// worker's messages itself and closes when the worker's end message has come; until then it
// cannot be closed.
#pragma once

#include <memory>
#include <string>

#include "base/thread.h"
#include "ui/form.h"

namespace dactyra {

class CLabel;
class CQtThreadDispatcher;

class CWaitForm : public CForm {
 public:
  // The thread is suspended; it is started when the form first shows.
  CWaitForm(CGUIThread& thread, const std::string& text);
  ~CWaitForm() override;

  bool Ended() const { return ended_; }

 protected:
  void OnFirstShow() override;
  bool CanClose() override { return ended_; }

 private:
  intptr_t HandleMessage(const ThreadMessage& message);

  CGUIThread& thread_;
  std::unique_ptr<CQtThreadDispatcher> dispatcher_;
  IThreadDispatcher* previous_owner_ = nullptr;
  CLabel* label_ = nullptr;
  bool started_ = false;
  bool ended_ = false;
};

// Runs the thread to its end under a wait window over the owner; the thread's progress
// reports get 0. Raises "Thread running" for a thread that already runs.
void RunInWaitForm(CForm* owner, CGUIThread& thread, const std::string& text);

}  // namespace dactyra
