/*
 * Keeps two process-wide switches for vector code, and lets a request to turn one on succeed only
 * where the build or processor supports it.
 */
#include "common/vector_switch.h"

namespace dactyra {

namespace vector_switch {
#if defined(__SSE2__)
std::atomic<bool> enabled{true};
#else
std::atomic<bool> enabled{false};
#endif

namespace {
bool ProcessorHasAvx2() {
#if defined(__SSE2__) && defined(__GNUC__)
  // The processor's features may be asked before the library's other initializers run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}
// Must stay above wide_enabled, which is initialized from it: within one source file, such
// initializers run in order of definition.
const bool kHasAvx2 = ProcessorHasAvx2();
}  // namespace

std::atomic<bool> wide_enabled{kHasAvx2};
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

bool WideVectorInstructionsAvailable() {
  return vector_switch::kHasAvx2;
}

void UseWideVectorInstructions(bool on) {
  // Relaxed order is enough, as the flag publishes no other data.
  vector_switch::wide_enabled.store(on && WideVectorInstructionsAvailable(),
                                    std::memory_order_relaxed);
}

}  // namespace dactyra
