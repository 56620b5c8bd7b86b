#include "app/file_list_thread.h"

#include "app/file_list_run.h"
#include "app/main_window.h"
#include "base/log.h"

namespace dactyra {

CFileListThread::CFileListThread(IThreadDispatcher* owner, const CFileListRun& run)
    : CTaskThread(owner, "File list", "Processing file list"), run_(run) {}

CFileListThread::~CFileListThread() {
  WaitForEnd();
}

int32_t CFileListThread::Run() {
  const int32_t count = run_.Selection().Count();
  SendProgressTotal(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!SendProgress(i)) break;
  }
  return 0;
}

void CFileListThread::Report(CMainWindow& window, uint32_t elapsed_ms) {
  run_.Report(window.MainLog(), window.Mode(), window.GetSettings().options,
              window.Database().GetRecordCount(), elapsed_ms);
}

}  // namespace dactyra
