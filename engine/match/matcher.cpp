// Probe preparation and candidate matching: the passes, the second pass with the roles
// swapped and the scale search around the core.
#include "match/matcher.h"

#include <cstring>
#include <new>

#include "common/tables.h"
#include "match/geometry.h"
#include "match/prepared_candidate.h"
#include "match/workspace.h"

namespace dactyra {

namespace {

constexpr int kScales[4] = {90, 100, 110, 120};

// The candidate's prepared block, when the caller gave one, with the record it was made from.
struct PreparedInput {
  const uint8_t* data = nullptr;
  size_t length = 0;
  const uint8_t* record = nullptr;
  int32_t record_size = 0;
};

// One match of a decoded candidate: one pass, or the mean of two with the second pass. A
// prepared block, when it serves, stands in for building the first pass's candidate table.
int32_t MatchPasses(MatcherWorkspace& ws, const FeaturesData& candidate, int32_t threshold,
                    const MatchingParams& params, MatchDetails* details, MatchObserver* observer,
                    const PreparedInput& prepared = {}) {
  CopyFeatures(candidate, *ws.candidate[0]);
  PreparedUse use = PreparedUse::kFromRecord;
  if (prepared.data != nullptr) {
    use = TableFromPrepared(prepared.data, prepared.length, prepared.record, prepared.record_size,
                            *ws.candidate[0], ws.probe_table, params, ws.candidate_table[0],
                            ws.core->spans, ws.prepared);
  }
  if (use == PreparedUse::kMismatch) return DACTYRA_E_INVALID_ARGUMENT;
  if (use == PreparedUse::kFromRecord) PrepareCandidateTable(ws, 0, ws.probe_table, params);
  const int32_t first =
      RunMatchCore({ws.probe.get(), &ws.probe_table, ws.candidate[0].get(), &ws.candidate_table[0],
                    ws.allowed_rotation, observer, use == PreparedUse::kTable},
                   threshold, params, *ws.core, details);
  if (params.second_pass != 1) return first;

  // Roles swapped: the unaligned candidate becomes the probe, the probe the candidate.
  CopyFeatures(candidate, *ws.candidate[1]);
  PairTableShape shape;
  shape.probe = true;
  shape.limited = params.limited_pairs != 0;
  shape.min_length = params.min_pair_length;
  shape.max_length = params.max_pair_length;
  shape.limit = params.probe_pair_limit;
  BuildPairTable(*ws.candidate[1], shape, ws.scratch, ws.candidate_table[1]);
  CopyFeatures(*ws.probe, *ws.candidate[0]);
  PrepareCandidateTable(ws, 0, ws.candidate_table[1], params);
  const int32_t second =
      RunMatchCore({ws.candidate[1].get(), &ws.candidate_table[1], ws.candidate[0].get(),
                    &ws.candidate_table[0], ws.allowed_rotation, observer},
                   threshold, params, *ws.core, details);
  return static_cast<int32_t>((static_cast<int64_t>(first) + second) / 2);
}

// The candidate stretched by sx and sy percent; directions follow the stretch.
void ScaleFeatures(const FeaturesData& from, int sx, int sy, FeaturesData& to) {
  CopyFeatures(from, to);
  for (int k = 0; k < to.minutia_count; ++k) {
    Minutia& m = to.minutiae[k];
    m.x = DivRoundHalfAway(static_cast<int64_t>(m.x) * sx, 100);
    m.y = DivRoundHalfAway(static_cast<int64_t>(m.y) * sy, 100);
    const int d = m.direction % 240;
    const int vx = DivRoundHalfAway(static_cast<int64_t>(sx) * kCos10000[d], 10000);
    const int vy = DivRoundHalfAway(static_cast<int64_t>(sy) * kSin10000[d], 10000);
    m.direction = static_cast<uint8_t>(Direction(vx, vy));
  }
  for (int k = 0; k < to.singular_point_count; ++k) {
    SingularPoint& p = to.singular_points[k];
    p.x = DivRoundHalfAway(static_cast<int64_t>(p.x) * sx, 100);
    p.y = DivRoundHalfAway(static_cast<int64_t>(p.y) * sy, 100);
  }
}

int32_t ScaleSearch(MatcherWorkspace& ws, int32_t threshold, const MatchingParams& params,
                    MatchDetails* details, MatchObserver* observer) {
  MatchDetails* scratch = nullptr;
  if (details != nullptr) {
    scratch = ws.scratch_details.get();
    scratch->size = details->size;
  }
  int32_t best = -1;
  for (int sy : kScales) {
    for (int sx : kScales) {
      ScaleFeatures(*ws.decoded, sx, sy, *ws.scaled);
      const int32_t similarity = MatchPasses(ws, *ws.scaled, threshold, params, scratch, observer);
      if (similarity > best) {
        best = similarity;
        if (details != nullptr) std::memcpy(details, scratch, static_cast<size_t>(details->size));
      }
    }
  }
  return best;
}

}  // namespace

int32_t PrepareProbe(MatcherWorkspace& workspace, const uint8_t* probe, int32_t max_rotation,
                     const MatchingParams& params) {
  if (probe == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  try {
    const int32_t decoded = DecodeFeatures(probe, workspace.decoded.get());
    if (decoded < 0) return decoded;
    PrepareProbeData(workspace, *workspace.decoded, max_rotation, params);
    return 0;
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

namespace {

int32_t MatchDecoded(MatcherWorkspace& workspace, const uint8_t* candidate, const uint8_t* prepared,
                     size_t prepared_length, int32_t threshold, const MatchingParams& params,
                     MatchDetails* details, MatchObserver* observer) {
  if (candidate == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  try {
    const int32_t decoded = DecodeFeatures(candidate, workspace.decoded.get());
    if (decoded < 0) return decoded;
    if (details != nullptr && !IsValidDetailsSize(details->size)) {
      return DACTYRA_E_INVALID_ARGUMENT;
    }
    // The scale search matches stretched copies, which no prepared block describes.
    const PreparedInput input{prepared, prepared_length, candidate, decoded};
    const int32_t similarity = params.scale_search != 0
                                   ? ScaleSearch(workspace, threshold, params, details, observer)
                                   : MatchPasses(workspace, *workspace.decoded, threshold, params,
                                                 details, observer, input);
    if (similarity < 0) return similarity;
    if (details != nullptr) details->similarity = similarity;
    if (params.raw_similarity != 0) return similarity;
    return similarity < threshold ? DACTYRA_E_FAILED : 0;
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

}  // namespace

int32_t MatchCandidate(MatcherWorkspace& workspace, const uint8_t* candidate, int32_t threshold,
                       const MatchingParams& params, MatchDetails* details,
                       MatchObserver* observer) {
  return MatchDecoded(workspace, candidate, nullptr, 0, threshold, params, details, observer);
}

int32_t MatchPreparedCandidate(MatcherWorkspace& workspace, const uint8_t* candidate,
                               const uint8_t* prepared, size_t prepared_length, int32_t threshold,
                               const MatchingParams& params, MatchDetails* details) {
  if (prepared == nullptr) return DACTYRA_E_ARGUMENT_NULL;
  return MatchDecoded(workspace, candidate, prepared, prepared_length, threshold, params, details,
                      nullptr);
}

int32_t PrepareCandidate(MatcherWorkspace& workspace, const uint8_t* candidate,
                         const MatchingParams& params, bool accurate_profile, uint8_t* prepared) {
  try {
    return PrepareCandidateData(workspace, candidate, params, accurate_profile, prepared);
  } catch (const std::bad_alloc&) {
    return DACTYRA_E_OUT_OF_MEMORY;
  }
}

}  // namespace dactyra
