// Whether the engine (matcher and extraction) uses vector instructions. SSE2 is part of every
// x86-64, so the x86-64 build uses it without checking the processor; elsewhere, or when
// switched off (tests compare whole matches and extractions both ways), the portable loops
// give the same results. AVX2 is not part of every x86-64: its paths (each beside an SSE2 one)
// are taken only when the processor reports it, checked once when the library loads, and the
// vector switch turns them off with the rest; a second switch turns off AVX2 alone, so that
// tests can compare both vector widths on one machine.
#pragma once

#include <atomic>

namespace dactyra {

namespace vector_switch {
extern std::atomic<bool> enabled;
extern std::atomic<bool> wide_enabled;
}  // namespace vector_switch

inline bool VectorInstructionsOn() {
  return vector_switch::enabled.load(std::memory_order_relaxed);
}

// Whether the AVX2 paths are taken: the vector instructions on, and AVX2 neither missing on
// this processor nor switched off.
inline bool WideVectorInstructionsOn() {
  return VectorInstructionsOn() && vector_switch::wide_enabled.load(std::memory_order_relaxed);
}

void UseVectorInstructions(bool on);
bool VectorInstructionsAvailable();

// AVX2 on this processor (and this build for x86-64); UseWideVectorInstructions(true) takes
// its paths only where it is.
bool WideVectorInstructionsAvailable();
void UseWideVectorInstructions(bool on);

}  // namespace dactyra
