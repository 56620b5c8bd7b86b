// Paces a file-list run: announces the entry count, then asks the main window to process
// entry after entry. The main window holds the thread suspended while an entry is in work.
#pragma once

#include "app/task_thread.h"
#include "filelists/file_list.h"

namespace dactyra {

class CFileListThread : public CTaskThread {
 public:
  // The list is the main window's selection; it must not change while the thread lives.
  CFileListThread(IThreadDispatcher* owner, const CFileList& list);
  ~CFileListThread() override;

  // ": %s proceeded" and the run's statistics.
  void Report(CMainWindow& window, uint32_t elapsed_ms) override;

 protected:
  int32_t Run() override;

 private:
  const CFileList& list_;
};

}  // namespace dactyra
