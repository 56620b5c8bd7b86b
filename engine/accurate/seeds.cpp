#include "seeds.h"

#include <algorithm>

#include "match/geometry.h"
#include "src/tables.h"

namespace dactyra::accurate {

namespace {

constexpr int kReciprocalShift = 12;
constexpr int32_t kTerm = kEdgeAgreement / 3;

// The angle between two directions 0..239, folded to 0..120.
inline int32_t Folded(int32_t a, int32_t b) {
  const int32_t d = a > b ? a - b : b - a;
  return d > kHalfTurn ? kFullTurn - d : d;
}

// One probe edge against a span of candidate edges: the agreement of each, without a branch
// (whether two edges agree follows no pattern), so that the loop compiles to vector code.
void AgreeSpan(const Edge& edge, const EdgeIndex& index, int32_t begin, int32_t end,
               int32_t* agreements) {
  const int32_t scaled_tolerance = kLengthBase + edge.length;
  const int32_t reciprocal = (kTerm << kReciprocalShift) / scaled_tolerance;
  const int16_t* length = index.length.data();
  const int16_t* bearing = index.bearing.data();
  const int16_t* turn = index.turn.data();
  for (int32_t k = begin; k < end; ++k) {
    const int32_t d = edge.length - length[k];
    const int32_t length_difference = (d < 0 ? -d : d) * kLengthScale;
    const int32_t b = Folded(edge.bearing, bearing[k]);
    const int32_t t = Folded(edge.turn, turn[k]);
    const int32_t agrees =
        (length_difference <= scaled_tolerance) & (b <= kAngleTolerance) & (t <= kAngleTolerance);
    const int32_t value = kEdgeAgreement - ((length_difference * reciprocal) >> kReciprocalShift) -
                          kTerm * b / kAngleTolerance - kTerm * t / kAngleTolerance;
    agreements[k - begin] = value & -agrees;
  }
}

bool Better(const Seed& x, const Seed& y) {
  if (x.similarity != y.similarity) return x.similarity > y.similarity;
  if (x.probe != y.probe) return x.probe < y.probe;
  return x.candidate < y.candidate;
}

}  // namespace

int32_t EdgeAgreement(const Edge& probe, const Edge& candidate) {
  EdgeIndex index;
  index.Build({candidate});
  int32_t agreement = 0;
  AgreeSpan(probe, index, 0, 1, &agreement);
  return agreement;
}

void FindSeeds(const PrintModel& probe, const PrintModel& candidate, int32_t max_rotation,
               SeedScratch& scratch, std::vector<Seed>& seeds) {
  const int probe_count = probe.features->minutia_count;
  const int candidate_count = candidate.features->minutia_count;
  std::vector<int32_t>& similarity = scratch.similarity;
  similarity.assign(static_cast<size_t>(probe_count) * static_cast<size_t>(candidate_count), 0);
  seeds.clear();
  const EdgeIndex& index = candidate.edge_index;
  scratch.agreements.resize(index.length.size());
  const int16_t* from = index.from.data();
  const int16_t* to = index.to.data();
  for (const Edge& edge : probe.edges) {
    // The candidate edges that could agree lie in the spans of the bearings within
    // kAngleTolerance and of the lengths within the tolerance.
    const int32_t tolerance = (kLengthBase + edge.length) / kLengthScale;
    const int first_length = std::max(edge.length - tolerance, 0) / EdgeIndex::kLengthBin;
    const int last_length =
        std::min((edge.length + tolerance) / EdgeIndex::kLengthBin, EdgeIndex::kLengthBins - 1);
    const int first_bin = (edge.bearing - kAngleTolerance + kFullTurn) / EdgeIndex::kBearingBin;
    const int last_bin = (edge.bearing + kAngleTolerance + kFullTurn) / EdgeIndex::kBearingBin;
    int32_t* from_row = similarity.data() + static_cast<size_t>(edge.from) * candidate_count;
    int32_t* to_row = similarity.data() + static_cast<size_t>(edge.to) * candidate_count;
    for (int bin = first_bin; bin <= last_bin; ++bin) {
      const int bearing_bin = bin % EdgeIndex::kBearingBins;
      const int32_t begin = index.Begin(bearing_bin, first_length);
      const int32_t end = index.End(bearing_bin, last_length);
      int32_t* agreements = scratch.agreements.data();
      AgreeSpan(edge, index, begin, end, agreements);
      for (int32_t k = begin; k < end; ++k) {
        from_row[from[k]] += agreements[k - begin];
        to_row[to[k]] += agreements[k - begin];
      }
    }
  }

  std::vector<Seed>& ranked = scratch.ranked;
  ranked.clear();
  for (int i = 0; i < probe_count; ++i) {
    const int32_t* row = similarity.data() + static_cast<size_t>(i) * candidate_count;
    const int direction = probe.features->minutiae[i].direction % kFullTurn;
    for (int j = 0; j < candidate_count; ++j) {
      if (row[j] <= 0) continue;
      const int turn =
          AngleBetween(direction, candidate.features->minutiae[j].direction % kFullTurn);
      if (turn <= max_rotation) ranked.push_back({row[j], i, j});
    }
  }
  // Most seeds come from the best few pairs: order a small head first and the rest only when
  // the head runs out of pairs of unused minutiae.
  const size_t head = std::min(ranked.size(), static_cast<size_t>(4 * kSeedCount));
  const auto head_end = ranked.begin() + static_cast<std::ptrdiff_t>(head);
  if (head < ranked.size()) std::nth_element(ranked.begin(), head_end, ranked.end(), Better);
  std::sort(ranked.begin(), head_end, Better);
  scratch.probe_used.assign(static_cast<size_t>(probe_count), 0);
  scratch.candidate_used.assign(static_cast<size_t>(candidate_count), 0);
  for (size_t k = 0; k < ranked.size() && static_cast<int>(seeds.size()) < kSeedCount; ++k) {
    if (k == head)
      std::sort(ranked.begin() + static_cast<std::ptrdiff_t>(head), ranked.end(), Better);
    const Seed& seed = ranked[k];
    if (scratch.probe_used[seed.probe] || scratch.candidate_used[seed.candidate]) continue;
    scratch.probe_used[seed.probe] = scratch.candidate_used[seed.candidate] = 1;
    seeds.push_back(seed);
  }
}

}  // namespace dactyra::accurate
