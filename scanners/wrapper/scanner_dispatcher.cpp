#include "scanners/wrapper/scanner_dispatcher.h"

namespace dactyra {

ThreadMessage ScannerDeliveryMessage::Pack() const {
  return ThreadMessage{kMsgScannerDelivery, reinterpret_cast<intptr_t>(task),
                       reinterpret_cast<intptr_t>(data)};
}

ScannerDeliveryMessage ScannerDeliveryMessage::Unpack(const ThreadMessage& message) {
  return ScannerDeliveryMessage{reinterpret_cast<SensiqTask>(message.first),
                                reinterpret_cast<void*>(message.second)};
}

CScannerDispatcher::CScannerDispatcher(IThreadDispatcher* owner) : owner_(owner) {
  SensiqSetDispatcher(&CScannerDispatcher::Post, this);
}

CScannerDispatcher::~CScannerDispatcher() {
  SensiqSetDispatcher(nullptr, nullptr);
}

int32_t CScannerDispatcher::Post(void (*task)(void*, int32_t), void* data, void* context) {
  auto* self = static_cast<CScannerDispatcher*>(context);
  self->owner_->Post(ScannerDeliveryMessage{task, data}.Pack());
  return 0;
}

bool CScannerDispatcher::Handle(const ThreadMessage& message) {
  if (message.id != kMsgScannerDelivery) return false;
  const ScannerDeliveryMessage delivery = ScannerDeliveryMessage::Unpack(message);
  delivery.task(delivery.data, 1);
  return true;
}

bool CScannerDispatcher::Discard(const ThreadMessage& message) {
  if (message.id != kMsgScannerDelivery) return false;
  const ScannerDeliveryMessage delivery = ScannerDeliveryMessage::Unpack(message);
  delivery.task(delivery.data, 0);
  return true;
}

}  // namespace dactyra
