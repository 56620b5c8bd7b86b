// Whether the engine (matcher and extraction) uses vector instructions. SSE2 is part of every
// x86-64, so the x86-64 build uses it without checking the processor; elsewhere, or when
// switched off (tests compare whole matches and extractions both ways), the portable loops
// give the same results.
#pragma once

#include <atomic>

namespace dactyra {

namespace vector_switch {
extern std::atomic<bool> enabled;
}  // namespace vector_switch

inline bool VectorInstructionsOn() {
  return vector_switch::enabled.load(std::memory_order_relaxed);
}

void UseVectorInstructions(bool on);
bool VectorInstructionsAvailable();

}  // namespace dactyra
