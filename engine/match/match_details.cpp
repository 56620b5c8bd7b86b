// The caller's MatchDetails: layout checks and the lists of matched minutiae and pair matches.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "match/match_core.h"

namespace dactyra {

bool IsValidDetailsSize(int32_t size) {
  return size == DACTYRA_MATCH_DETAILS_SMALL || size == DACTYRA_MATCH_DETAILS_PAIRS ||
         size == DACTYRA_MATCH_DETAILS_FULL;
}

void ResetDetails(MatchDetails* details) {
  if (details == nullptr) return;
  const int32_t size = details->size;
  std::memset(reinterpret_cast<uint8_t*>(details) + sizeof(int32_t), 0,
              static_cast<size_t>(size) - sizeof(int32_t));
}

namespace {

uint8_t AbsDifference(int a, int b) {
  return static_cast<uint8_t>(std::min(std::abs(a - b), 255));
}

void AddMinutiaPair(MatchDetails* details, int probe, int candidate) {
  const int32_t n = details->pair_count;
  for (int32_t k = 0; k < n; ++k) {
    if (details->probe_indices[k] == probe && details->candidate_indices[k] == candidate) return;
  }
  if (n >= DACTYRA_MATCH_MAX_PAIRS) return;
  details->probe_indices[n] = static_cast<int16_t>(probe);
  details->candidate_indices[n] = static_cast<int16_t>(candidate);
  details->pair_count = n + 1;
}

}  // namespace

void RecordSelectedMatches(const CoreInput& input, const CandidateSpans& candidate,
                           const std::vector<PairMatch>& selected, MatchDetails* details) {
  if (details->size < DACTYRA_MATCH_DETAILS_PAIRS) return;
  const bool full = details->size == DACTYRA_MATCH_DETAILS_FULL;
  for (const PairMatch& m : selected) {
    const Pair& l = input.probe_table->pairs[m.probe_pair];
    const CandidatePair& q = candidate.pairs[m.candidate_pair];
    AddMinutiaPair(details, l.first, q.first);
    AddMinutiaPair(details, l.second, q.second);
    if (!full || details->pair_match_count >= DACTYRA_MATCH_MAX_PAIR_MATCHES) continue;
    const Minutia& lf = input.probe->minutiae[l.first];
    const Minutia& ls = input.probe->minutiae[l.second];
    const Minutia& qf = input.candidate->minutiae[q.first];
    const Minutia& qs = input.candidate->minutiae[q.second];
    PairMatchRecord& r = details->pair_matches[details->pair_match_count++];
    r.probe_first = l.first;
    r.probe_second = l.second;
    r.candidate_first = q.first;
    r.candidate_second = q.second;
    r.score = static_cast<uint8_t>(std::min(m.score, 255));
    r.first_types_equal = lf.type == qf.type;
    r.second_types_equal = ls.type == qs.type;
    r.first_curvature_difference = AbsDifference(lf.curvature, qf.curvature);
    r.second_curvature_difference = AbsDifference(ls.curvature, qs.curvature);
    r.first_quality_difference = AbsDifference(lf.quality, qf.quality);
    r.second_quality_difference = AbsDifference(ls.quality, qs.quality);
    r.unused = 0;
  }
}

}  // namespace dactyra
