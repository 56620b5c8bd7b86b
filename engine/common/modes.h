// The mode table (scanner profiles) and how a mode is applied to a context.
#pragma once

#include <cstdint>

#include "common/context.h"

namespace dactyra {

constexpr int kModeCount = 14;

struct ModeHalf {
  int32_t max_pair_length;   // written to 20101 unless the limited pair sets are on
  int32_t pair_factors[8];   // 20301
  int32_t final_factors[4];  // 20302
};

struct EngineMode {
  int32_t id;
  const char* name;
  ModeHalf halves[2];  // [0] speed "Low" (0), [1] speed "High" (256)
};

extern const EngineMode kModes[kModeCount];

// The mode with this id, or nullptr.
const EngineMode* FindMode(int32_t id);

// Resets the mode's tunables, applies its overrides and then its matching half.
void ApplyMode(EngineContext& context, const EngineMode& mode);

// Applies the matching half of the context's mode for the current speed.
void ApplyMatchingHalf(EngineContext& context);

// Fills a new context with every default, in the engine's order.
void InitializeContext(EngineContext& context);

}  // namespace dactyra
