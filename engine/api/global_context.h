// The process's global context and its reference count.
#pragma once

#include "common/context.h"

namespace dactyra {

// ctx itself, or the global context when ctx is null (null when the engine is not
// initialized).
EngineContext* ResolveContext(EngineContext* ctx);

}  // namespace dactyra
