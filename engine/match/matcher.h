// Matching and generalization on a context's workspace.
#pragma once

#include <cstdint>

#include "../src/context.h"
#include "../src/features_record.h"

namespace dactyra {

class MatchObserver;

// A new workspace with its initial capacities, or nullptr when memory runs out.
MatcherWorkspace* NewMatcherWorkspace();

// Decodes and prepares the probe; max_rotation -1 keeps the allowed-rotation table.
int32_t PrepareProbe(MatcherWorkspace& workspace, const uint8_t* probe, int32_t max_rotation,
                     const MatchingParams& params);

// Matches a candidate against the prepared probe: 0 / -1 (or the similarity with Raw on),
// or an error code. observer, when given, sees every stage of every pass (each pass of
// the scale search and the second pass included).
int32_t MatchCandidate(MatcherWorkspace& workspace, const uint8_t* candidate, int32_t threshold,
                       const MatchingParams& params, MatchDetails* details,
                       MatchObserver* observer = nullptr);

// Fuses three unpacked records of one finger: 0..2 (base record), -1, or an error code.
int32_t Generalize(MatcherWorkspace& workspace, const FeaturesData* const records[3],
                   int32_t threshold, int32_t max_rotation, const MatchingParams& params,
                   FeaturesData* out);

}  // namespace dactyra
