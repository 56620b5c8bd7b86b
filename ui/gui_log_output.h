// The view of a CGUILog: its lines shown in an edit (a CRichEdit in the forms), kept scrolled
// to the newest line while the user has not scrolled away. Any thread may write: writes from
// the GUI thread reach the edit at once, writes from workers are queued in order and shown
// by the GUI thread, so a worker never waits for the GUI thread while it holds the log's
// lock.
#pragma once

#include <QObject>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace dactyra {

class CEdit;

class CEditLogOutput : public QObject, public ILogOutput {
  Q_OBJECT

 public:
  // Created on the GUI thread; the edit (not owned) must outlive the output.
  explicit CEditLogOutput(CEdit* edit);

  void Clear() override;
  void PutLine(const std::string& text) override;
  void PutText(const std::string& text) override;

  // GUI thread: shows what workers wrote so far.
  Q_INVOKABLE void Flush();

 private:
  enum class Change { kClear, kLine, kText };
  struct Pending {
    Change change;
    std::string text;
  };

  void Add(Change change, const std::string& text);

  CEdit* edit_;
  std::mutex mutex_;
  std::vector<Pending> pending_;
  bool flush_scheduled_ = false;
};

}  // namespace dactyra
