#include "match/workspace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dactyra {

namespace {

// Starting capacities; every list grows on demand.
constexpr size_t kProbePairs = 5000;
constexpr size_t kCandidatePairs[2] = {2500, 5000};
constexpr size_t kTemporaryPairs = 2500;
constexpr size_t kPairMatches = 1500;

}  // namespace

MatcherWorkspace::MatcherWorkspace()
    : probe(new FeaturesData()),
      decoded(new FeaturesData()),
      scaled(new FeaturesData()),
      candidate{std::unique_ptr<FeaturesData>(new FeaturesData()),
                std::unique_ptr<FeaturesData>(new FeaturesData())},
      scratch_details(new MatchDetails()),
      core(new CoreBuffers()) {
  std::fill(allowed_rotation, allowed_rotation + 240, 1);
  probe_table.pairs.reserve(kProbePairs);
  probe_table.entries.reserve(kProbePairs);
  for (int k = 0; k < 2; ++k) {
    candidate_table[k].pairs.reserve(kCandidatePairs[k]);
    candidate_table[k].entries.reserve(kCandidatePairs[k]);
  }
  scratch.enumerated.reserve(kTemporaryPairs);
  scratch.order.reserve(kTemporaryPairs);
  core->matches.reserve(kPairMatches);
  core->selected.reserve(kPairMatches);
}

MatcherWorkspace* NewMatcherWorkspace() {
  try {
    return new MatcherWorkspace();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void DeleteMatcherWorkspace(MatcherWorkspace* workspace) {
  delete workspace;
}

void CopyFeatures(const FeaturesData& from, FeaturesData& to) {
  if (&from == &to) return;
  to.g = from.g;
  to.minutia_count = from.minutia_count;
  std::copy(from.minutiae, from.minutiae + from.minutia_count, to.minutiae);
  to.singular_point_count = from.singular_point_count;
  std::copy(from.singular_points, from.singular_points + from.singular_point_count,
            to.singular_points);
  to.orientation_width = from.orientation_width;
  to.orientation_height = from.orientation_height;
  for (int r = 0; r < from.orientation_height; ++r) {
    std::memcpy(to.orientations[r], from.orientations[r], from.orientation_width);
  }
}

void PrepareProbeData(MatcherWorkspace& workspace, const FeaturesData& data, int32_t max_rotation,
                      const MatchingParams& params) {
  CopyFeatures(data, *workspace.probe);
  if (max_rotation != -1) {
    const int r = std::min(std::max(max_rotation, 0), 120);
    for (int k = 0; k < 240; ++k) workspace.allowed_rotation[k] = k <= r || k >= 240 - r;
  }
  PairTableShape shape;
  shape.probe = true;
  shape.limited = params.limited_pairs != 0;
  shape.min_length = params.min_pair_length;
  shape.max_length = params.max_pair_length;
  shape.limit = params.probe_pair_limit;
  BuildPairTable(*workspace.probe, shape, workspace.scratch, workspace.probe_table);
}

PairTableShape CandidateShape(const PairTable& probe_table, const MatchingParams& params) {
  PairTableShape shape;
  shape.probe = false;
  shape.limited = params.limited_pairs != 0;
  shape.min_length = params.min_pair_length;
  shape.max_length = shape.limited ? probe_table.longest
                                   : std::min(probe_table.longest + params.length_tolerance,
                                              params.max_pair_length);
  shape.limit = params.candidate_pair_limit;
  return shape;
}

void PrepareCandidateTable(MatcherWorkspace& workspace, int copy, const PairTable& probe_table,
                           const MatchingParams& params) {
  BuildPairTable(*workspace.candidate[copy], CandidateShape(probe_table, params), workspace.scratch,
                 workspace.candidate_table[copy]);
}

}  // namespace dactyra
