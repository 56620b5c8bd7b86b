#include "ui/thread_dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <thread>

#include "base/exception.h"
#include "ui/error_reporting.h"

namespace dactyra {

namespace {

bool OnOwnerThread(const QObject* object) {
  return QThread::currentThread() == object->thread();
}

}  // namespace

CQtThreadDispatcher::CQtThreadDispatcher(Handler handler) : handler_(std::move(handler)) {}

CQtThreadDispatcher::~CQtThreadDispatcher() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (Pending* pending : queue_) {
    if (pending->sent) {
      pending->answered = true;
    } else {
      delete pending;
    }
  }
  queue_.clear();
  answered_.notify_all();
}

void CQtThreadDispatcher::ScheduleDrain() {
  if (drain_scheduled_) return;
  drain_scheduled_ = true;
  // Invoked by name: the call's data stays inside Qt, ours goes through the locked queue.
  QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void CQtThreadDispatcher::Post(const ThreadMessage& message) {
  auto pending = std::make_unique<Pending>();
  pending->message = message;
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  queue_.push_back(pending.release());
  ScheduleDrain();
}

intptr_t CQtThreadDispatcher::Send(const ThreadMessage& message) {
  if (OnOwnerThread(this)) return handler_(message);
  Pending pending;
  pending.message = message;
  pending.sent = true;
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return 0;
  queue_.push_back(&pending);
  ScheduleDrain();
  answered_.wait(lock, [&pending] { return pending.answered; });
  return pending.answer;
}

void CQtThreadDispatcher::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  drain_scheduled_ = false;
  while (!queue_.empty()) {
    Pending* pending = queue_.front();
    queue_.pop_front();
    lock.unlock();
    intptr_t answer = 0;
    GuardedCall([&] { answer = handler_(pending->message); });
    lock.lock();
    if (pending->sent) {
      pending->answer = answer;
      pending->answered = true;
      answered_.notify_all();
    } else {
      delete pending;
    }
  }
}

void RunThreadInEventLoop(CGUIThread& thread) {
  if (thread.IsRunning()) throw CException("Thread running");
  QEventLoop loop;
  bool ended = false;
  CQtThreadDispatcher dispatcher([&](const ThreadMessage& message) -> intptr_t {
    if (ThreadFinishedMessage::Ends(message, thread)) {
      ended = true;
      loop.exit(0);
    }
    return 0;
  });
  IThreadDispatcher* const previous = thread.Owner();
  thread.SetOwner(&dispatcher);
  thread.Resume();
  // Never wait for the worker before its end message: it may be sending to us meanwhile.
  while (!ended) loop.exec();
  // The end message has come; the worker may still be on its way out of Post.
  while (thread.IsRunning()) std::this_thread::yield();
  thread.SetOwner(previous);
}

}  // namespace dactyra
