// Every parameter of an engine context as one list, so that another context (on another
// thread, in another process, on a database server) can be given exactly the same: whatever
// parameters the engine has, present and future, without a list of them here.
#pragma once

#include <cstdint>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra {

// Flat words: id, number of values, the values; for every settable parameter the engine
// reports (ids 100 to 29999), the mode first, because setting it resets the others to the
// mode's own values. Read-only parameters are among them; whoever applies the list passes
// over the engine's "read only" answer. Raises the engine error exception.
std::vector<int32_t> EngineParameterSnapshot(const EngineContext* context = nullptr);

}  // namespace dactyra
