// Paces a file-list run: announces the entry count, then asks the main window to process
// entry after entry. The main window holds the thread suspended while an entry is in work.
#pragma once

#include "app/task_thread.h"

namespace dactyra {

class CFileListRun;

class CFileListThread : public CTaskThread {
 public:
  // The run is the main window's; its selection must not change while the thread lives.
  CFileListThread(IThreadDispatcher* owner, const CFileListRun& run);
  ~CFileListThread() override;

  // The run's report: ": %s proceeded" and its statistics.
  void Report(CMainWindow& window, uint32_t elapsed_ms) override;

 protected:
  int32_t Run() override;

 private:
  const CFileListRun& run_;
};

}  // namespace dactyra
