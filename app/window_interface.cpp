#include "app/window_interface.h"

#include <thread>

#include "base/event_loop.h"
#include "base/exception.h"

namespace dactyra {

void RunThreadModally(CGUIThread& thread) {
  if (thread.IsRunning()) throw CException("Thread running");
  CEventLoop* loop_pointer = nullptr;
  CEventLoop loop([&thread, &loop_pointer](const ThreadMessage& message) -> intptr_t {
    if (ThreadFinishedMessage::Ends(message, thread)) {
      loop_pointer->Quit();
    }
    return 0;
  });
  loop_pointer = &loop;
  IThreadDispatcher* const previous = thread.Owner();
  thread.SetOwner(&loop);
  thread.Resume();
  loop.Run();
  // The end message has come, but the worker may still be leaving the loop's Post: the loop
  // must outlive that.
  while (thread.IsRunning()) std::this_thread::yield();
  thread.SetOwner(previous);
}

}  // namespace dactyra
