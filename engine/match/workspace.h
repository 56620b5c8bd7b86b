// The matcher's per-context state: the prepared probe with its pair table, the candidate
// copies of the passes, and the core's lists and histograms, kept between calls so that
// identification allocates nothing per candidate once the lists have grown.
#pragma once

#include <cstdint>
#include <memory>

#include "common/context.h"
#include "common/features_record.h"
#include "match/match_core.h"
#include "match/pair_table.h"
#include "match/prepared_candidate.h"

namespace dactyra {

class MatcherWorkspace {
 public:
  MatcherWorkspace();

  std::unique_ptr<FeaturesData> probe;
  PairTable probe_table;
  uint8_t allowed_rotation[kFullTurn];

  std::unique_ptr<FeaturesData> decoded;       // the candidate as decoded
  std::unique_ptr<FeaturesData> scaled;        // the candidate scaled by the scale search
  std::unique_ptr<FeaturesData> candidate[2];  // copies aligned by the passes
  PairTable candidate_table[2];
  std::unique_ptr<MatchDetails> scratch_details;  // details of one scaled match

  PairTableScratch scratch;
  std::unique_ptr<CoreBuffers> core;
  PreparedScratch prepared;  // laying out prepared candidates
};

// Copies the meaningful part of a record (counts, lists and the used orientation rows).
void CopyFeatures(const FeaturesData& from, FeaturesData& to);

// Sets the allowed-rotation table and builds the probe's pair table from data (which may be
// the workspace's own probe). Throws std::bad_alloc.
void PrepareProbeData(MatcherWorkspace& workspace, const FeaturesData& data, int32_t max_rotation,
                      const MatchingParams& params);

// The shape of the candidate table that meets a probe with table probe_table.
PairTableShape CandidateShape(const PairTable& probe_table, const MatchingParams& params);

// Builds the table of a candidate copy against the table of the probe it will meet.
void PrepareCandidateTable(MatcherWorkspace& workspace, int copy, const PairTable& probe_table,
                           const MatchingParams& params);

}  // namespace dactyra
