// The boundary between the engine's C++ inside and its C API: no exception may cross it.
#pragma once

#include <cstdint>
#include <new>

#include "dactyra/engine.h"

namespace dactyra {

// Runs an entry point's body. The engine's containers report exhausted memory by throwing
// std::bad_alloc; any other exception is a fault of the engine and is reported as such, not
// disguised as a shortage of memory.
template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  } catch (...) {
    return DACTYRA_E_INTERNAL;
  }
}

}  // namespace dactyra
