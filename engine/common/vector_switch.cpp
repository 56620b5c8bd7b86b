#include "common/vector_switch.h"

namespace dactyra {

namespace vector_switch {
#if defined(__SSE2__)
std::atomic<bool> enabled{true};
#else
std::atomic<bool> enabled{false};
#endif
}  // namespace vector_switch

void UseVectorInstructions(bool on) {
  vector_switch::enabled.store(on && VectorInstructionsAvailable(), std::memory_order_relaxed);
}

bool VectorInstructionsAvailable() {
#if defined(__SSE2__)
  return true;
#else
  return false;
#endif
}

}  // namespace dactyra
