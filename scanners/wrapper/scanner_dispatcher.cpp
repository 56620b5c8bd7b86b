#include "scanners/wrapper/scanner_dispatcher.h"

#include "dactyra/sensiq.h"

namespace dactyra {

CScannerDispatcher::CScannerDispatcher(IThreadDispatcher* owner) : owner_(owner) {
  SensiqSetDispatcher(&CScannerDispatcher::Post, this);
}

CScannerDispatcher::~CScannerDispatcher() {
  SensiqSetDispatcher(nullptr, nullptr);
}

int32_t CScannerDispatcher::Post(void (*task)(void*, int32_t), void* data, void* context) {
  auto* self = static_cast<CScannerDispatcher*>(context);
  self->owner_->Post(
      {kMsgScannerDelivery, reinterpret_cast<intptr_t>(task), reinterpret_cast<intptr_t>(data)});
  return 0;
}

bool CScannerDispatcher::Handle(const ThreadMessage& message) {
  if (message.id != kMsgScannerDelivery) return false;
  reinterpret_cast<SensiqTask>(message.first)(reinterpret_cast<void*>(message.second), 1);
  return true;
}

bool CScannerDispatcher::Discard(const ThreadMessage& message) {
  if (message.id != kMsgScannerDelivery) return false;
  reinterpret_cast<SensiqTask>(message.first)(reinterpret_cast<void*>(message.second), 0);
  return true;
}

}  // namespace dactyra
