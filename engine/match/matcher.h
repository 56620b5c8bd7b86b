// Matching and generalization on a context's workspace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/context.h"
#include "common/features_record.h"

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

// MatchCandidate with the candidate's prepared block (PrepareCandidate) standing in for its
// pair table where it serves: results are those of MatchCandidate. A block made for other
// pair-table parameters, or one that leaves the record as it stands, costs only the table
// built as MatchCandidate builds it; a block of another record gives -5.
int32_t MatchPreparedCandidate(MatcherWorkspace& workspace, const uint8_t* candidate,
                               const uint8_t* prepared, size_t prepared_length, int32_t threshold,
                               const MatchingParams& params, MatchDetails* details);

// Writes a candidate record's prepared block for the pair-table parameters of params (or for
// the accurate profile) into prepared (DACTYRA_MAX_PREPARED_SIZE bytes): its size, or an
// error code.
int32_t PrepareCandidate(MatcherWorkspace& workspace, const uint8_t* candidate,
                         const MatchingParams& params, bool accurate_profile, uint8_t* prepared);

// Fuses three unpacked records of one finger: 0..2 (base record), -1, or an error code.
int32_t Generalize(MatcherWorkspace& workspace, const FeaturesData* const records[3],
                   int32_t threshold, int32_t max_rotation, const MatchingParams& params,
                   FeaturesData* out);

}  // namespace dactyra
