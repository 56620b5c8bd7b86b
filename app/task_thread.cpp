#include "app/task_thread.h"

#include <utility>

namespace dactyra {

CTaskThread::CTaskThread(IThreadDispatcher* owner, std::string name, std::string text)
    : CGUIThread(owner), name_(std::move(name)), text_(std::move(text)) {}

CTaskThread::~CTaskThread() {
  WaitForEnd();
}

void CTaskThread::Report(CMainWindow& /*window*/, uint32_t /*elapsed_ms*/) {}

}  // namespace dactyra
