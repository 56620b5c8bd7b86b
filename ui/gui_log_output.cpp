#include "ui/gui_log_output.h"

#include <QThread>

#include "ui/edits.h"

namespace dactyra {

CEditLogOutput::CEditLogOutput(CEdit* edit) : edit_(edit) {}

void CEditLogOutput::Clear() {
  Add(Change::kClear, "");
}

void CEditLogOutput::PutLine(const std::string& text) {
  Add(Change::kLine, text);
}

void CEditLogOutput::PutText(const std::string& text) {
  Add(Change::kText, text);
}

void CEditLogOutput::Add(Change change, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({change, text});
    if (QThread::currentThread() != thread()) {
      if (!flush_scheduled_) {
        flush_scheduled_ = true;
        QMetaObject::invokeMethod(this, "Flush", Qt::QueuedConnection);
      }
      return;
    }
  }
  // On the GUI thread: earlier writes of workers first, then this one.
  Flush();
}

void CEditLogOutput::Flush() {
  std::vector<Pending> changes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changes.swap(pending_);
    flush_scheduled_ = false;
  }
  if (changes.empty()) return;
  const bool follow = edit_->IsScrolledToEnd();
  bool added_line = false;
  for (const Pending& pending : changes) {
    switch (pending.change) {
      case Change::kClear:
        edit_->SetText("");
        break;
      case Change::kLine:
        edit_->AppendText(pending.text);
        edit_->InsertLine(edit_->LineCount(), "");
        added_line = true;
        break;
      case Change::kText:
        edit_->AppendText(pending.text);
        break;
    }
  }
  if (follow && added_line) edit_->ScrollToEnd();
}

}  // namespace dactyra
