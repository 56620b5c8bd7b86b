// Workers' messages on the GUI thread. CQtThreadDispatcher is the Qt front end's
// IThreadDispatcher: a posted message (a thread's end message) becomes a queued event, a sent
// message (stage, progress, result batches) a blocking queued call that the worker waits
// for. Both are handled on the GUI thread by the dispatcher's handler, in the order they
// came, also while a modal form or box runs its own loop.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "base/thread.h"

namespace dactyra {

class CQtThreadDispatcher : public QObject, public IThreadDispatcher {
  Q_OBJECT

 public:
  // Runs on the GUI thread; its result answers sent messages. Errors it raises are shown by
  // the modal loop, and a sent message then gets 0.
  using Handler = std::function<intptr_t(const ThreadMessage& message)>;

  // Belongs to the thread that creates it (the GUI thread).
  explicit CQtThreadDispatcher(Handler handler);
  // Senders still waiting get 0. The owner lets its workers end before it destroys the
  // dispatcher (their end messages have arrived).
  ~CQtThreadDispatcher() override;

  void Post(const ThreadMessage& message) override;
  // From the GUI thread itself the handler is called at once, as a window's procedure is.
  intptr_t Send(const ThreadMessage& message) override;

 private:
  struct Pending {
    ThreadMessage message;
    bool sent = false;
    bool answered = false;
    intptr_t answer = 0;
  };

  Q_INVOKABLE void Drain();
  // Under the lock: makes sure a Drain is on its way.
  void ScheduleDrain();

  Handler handler_;
  std::mutex mutex_;
  std::condition_variable answered_;
  // Posted entries are owned here; sent ones live on the sender's stack.
  std::deque<Pending*> queue_;
  bool drain_scheduled_ = false;
  bool closed_ = false;
};

// Runs a suspended thread to its end while the GUI thread's events go on in a nested loop:
// its sent messages get 0, and the call returns once its end message has arrived and the
// worker has left. Raises "Thread running" for a thread that already runs.
void RunThreadInEventLoop(CGUIThread& thread);

}  // namespace dactyra
