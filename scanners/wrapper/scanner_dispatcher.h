// Hands the scanner manager's deliveries (images, finger events, plug-and-play changes)
// to the application's thread through its dispatcher: a CEventLoop in the command-line
// tool and the tests, queued calls in the Qt front end. Install one per application
// after SensiqInitialize; the owner's message handler passes every message to Handle.
#pragma once

#include <cstdint>

#include "base/thread.h"
#include "dactyra/sensiq.h"

namespace dactyra {

// Posted with a ScannerDeliveryMessage: the manager's task and its data.
constexpr uint32_t kMsgScannerDelivery = 12100;

struct ScannerDeliveryMessage {
  SensiqTask task = nullptr;
  void* data = nullptr;

  ThreadMessage Pack() const;
  static ScannerDeliveryMessage Unpack(const ThreadMessage& message);
};

class CScannerDispatcher {
 public:
  // Routes deliveries to owner (not owned; it must outlive this object).
  explicit CScannerDispatcher(IThreadDispatcher* owner);
  CScannerDispatcher(const CScannerDispatcher&) = delete;
  CScannerDispatcher& operator=(const CScannerDispatcher&) = delete;
  // Gives the deliveries back to the library's own queue.
  ~CScannerDispatcher();

  // Owner's thread: runs a delivery; false for any other message.
  static bool Handle(const ThreadMessage& message);
  // Owner's thread, at shutdown: drops a delivery that will not be handled any more.
  static bool Discard(const ThreadMessage& message);

 private:
  static int32_t Post(void (*task)(void*, int32_t), void* data, void* context);

  IThreadDispatcher* owner_;
};

}  // namespace dactyra
