#include "base/thread.h"

#include <system_error>

#include "base/exception.h"

namespace dactyra {

ThreadMessage ThreadFinishedMessage::Pack() const {
  return ThreadMessage{kMsgThreadFinished, result, reinterpret_cast<intptr_t>(thread)};
}

ThreadFinishedMessage ThreadFinishedMessage::Unpack(const ThreadMessage& message) {
  return ThreadFinishedMessage{static_cast<int32_t>(message.first),
                               reinterpret_cast<CGUIThread*>(message.second)};
}

bool ThreadFinishedMessage::Ends(const ThreadMessage& message, const CGUIThread& thread) {
  return message.id == kMsgThreadFinished && Unpack(message).thread == &thread;
}

ThreadMessage TaskStageMessage::Pack() const {
  return ThreadMessage{kMsgTaskStage, 0, reinterpret_cast<intptr_t>(name)};
}

TaskStageMessage TaskStageMessage::Unpack(const ThreadMessage& message) {
  return TaskStageMessage{reinterpret_cast<const std::string*>(message.second)};
}

ThreadMessage TaskProgressMessage::Pack() const {
  return ThreadMessage{kMsgTaskProgress, static_cast<intptr_t>(kind), static_cast<intptr_t>(value)};
}

TaskProgressMessage TaskProgressMessage::Unpack(const ThreadMessage& message) {
  return TaskProgressMessage{static_cast<Kind>(message.first),
                             static_cast<int64_t>(message.second)};
}

CThread::CThread() {
  try {
    thread_ = std::thread(&CThread::Body, this);
  } catch (const std::system_error&) {
    throw CException("Can not create thread");
  }
}

CThread::~CThread() {
  WaitForEnd();
}

void CThread::WaitForEnd() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    // A body that deletes its own object: nothing to wait for, the thread is leaving.
    thread_.detach();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(gate_mutex_);
    abandoned_ = true;
  }
  gate_changed_.notify_all();
  thread_.join();
}

int32_t CThread::Resume() {
  int32_t previous;
  {
    std::lock_guard<std::mutex> guard(gate_mutex_);
    previous = suspend_count_;
    if (suspend_count_ > 0) --suspend_count_;
  }
  if (previous == 1) gate_changed_.notify_all();
  return previous;
}

int32_t CThread::Suspend() {
  std::lock_guard<std::mutex> guard(gate_mutex_);
  if (suspend_count_ >= kMaxSuspendCount) throw CException("Can not suspend thread");
  return suspend_count_++;
}

void CThread::PassGate() {
  std::unique_lock<std::mutex> lock(gate_mutex_);
  gate_changed_.wait(lock, [this] { return suspend_count_ == 0 || abandoned_; });
}

void CThread::OnStarted() {
  running_.store(true, std::memory_order_release);
}

void CThread::OnFinished(int32_t /*result*/) {
  running_.store(false, std::memory_order_release);
}

void CThread::Body() {
  {
    std::unique_lock<std::mutex> lock(gate_mutex_);
    gate_changed_.wait(lock, [this] { return suspend_count_ == 0 || abandoned_; });
    // Destroyed before it was ever resumed: the object is gone, so is the work.
    if (abandoned_) return;
  }
  OnStarted();
  int32_t result;
  try {
    result = Run();
  } catch (...) {
    // An exception leaving the thread would end the process; the owner still gets its end
    // message, with a failure result, so that it does not wait forever.
    result = -1;
  }
  OnFinished(result);
}

CGUIThread::CGUIThread(IThreadDispatcher* owner) : owner_(owner) {}

CGUIThread::~CGUIThread() {
  WaitForEnd();
}

void CGUIThread::OnFinished(int32_t result) {
  if (owner_ != nullptr) {
    owner_->Post(ThreadFinishedMessage{result, this}.Pack());
  }
  CThread::OnFinished(result);
}

intptr_t CGUIThread::SendToOwner(const ThreadMessage& message) {
  const intptr_t answer = owner_ != nullptr ? owner_->Send(message) : 0;
  PassGate();
  return answer;
}

void CGUIThread::SendStage(const std::string& text) {
  SendToOwner(TaskStageMessage{&text}.Pack());
}

void CGUIThread::SendProgressTotal(int64_t total) {
  SendToOwner(TaskProgressMessage{TaskProgressMessage::Kind::kTotal, total}.Pack());
}

bool CGUIThread::SendProgress(int64_t value) {
  return SendToOwner(TaskProgressMessage{TaskProgressMessage::Kind::kStep, value}.Pack()) !=
         kAnswerStop;
}

}  // namespace dactyra
