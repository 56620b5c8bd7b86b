#include "app/file_list_thread.h"

namespace dactyra {

CFileListThread::CFileListThread(IThreadDispatcher* owner, const CFileList& list)
    : CTaskThread(owner, "File list", "Processing file list"), list_(list) {}

CFileListThread::~CFileListThread() {
  WaitForEnd();
}

int32_t CFileListThread::Run() {
  const int32_t count = list_.Count();
  SendProgressTotal(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!SendProgress(i)) break;
  }
  return 0;
}

}  // namespace dactyra
