#include "accurate/seeds.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/tables.h"
#include "common/vector_switch.h"
#include "match/geometry.h"

namespace dactyra::accurate {

namespace {

constexpr int32_t kTerm = kEdgeAgreement / 3;
// The length term kTerm x d / t (d the scaled difference, t the scaled tolerance, both below
// 2^12) as 16-bit arithmetic: the high half of (16 d) x (kLengthFactor / t), floored.
constexpr int32_t kLengthFactor = kTerm * 65536 / 16;

int32_t LengthFactor(const Edge& edge) {
  return kLengthFactor / (kLengthBase + edge.length);
}

// The angle between two directions 0..239, folded to 0..120.
inline int32_t Folded(int32_t a, int32_t b) {
  const int32_t d = a > b ? a - b : b - a;
  return d > kHalfTurn ? kFullTurn - d : d;
}

bool Better(const Seed& x, const Seed& y) {
  if (x.similarity != y.similarity) return x.similarity > y.similarity;
  if (x.probe != y.probe) return x.probe < y.probe;
  return x.candidate < y.candidate;
}

}  // namespace

namespace {

int32_t Agreement(const Edge& edge, int32_t factor, int32_t other_length, int32_t other_bearing,
                  int32_t other_turn) {
  const int32_t d = edge.length - other_length;
  const int32_t length_difference = (d < 0 ? -d : d) * kLengthScale;
  const int32_t b = Folded(edge.bearing, other_bearing);
  const int32_t t = Folded(edge.turn, other_turn);
  if (length_difference > kLengthBase + edge.length || b > kAngleTolerance || t > kAngleTolerance) {
    return 0;
  }
  const uint32_t length_term =
      (16u * static_cast<uint32_t>(length_difference) * static_cast<uint32_t>(factor)) >> 16;
  return kEdgeAgreement - static_cast<int32_t>(length_term) - kTerm / kAngleTolerance * (b + t);
}

}  // namespace

void AddSpanAgreementsPortable(const Edge& edge, const EdgeIndex& index, int32_t begin, int32_t end,
                               int32_t* from_row, int32_t* to_row) {
  const int32_t factor = LengthFactor(edge);
  for (int32_t k = begin; k < end; ++k) {
    const int32_t agreement =
        Agreement(edge, factor, index.length[k], index.bearing[k], index.turn[k]);
    from_row[index.from[k]] += agreement;
    to_row[index.to[k]] += agreement;
  }
}

void AddSpanAgreements(const Edge& edge, const EdgeIndex& index, int32_t begin, int32_t end,
                       int32_t* from_row, int32_t* to_row) {
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    // Eight edges at a time in 16-bit lanes: every value below fits (lengths and scaled
    // differences below 2^12, directions below 240, the agreement at most 3000). Few edges
    // agree, so only the lanes of the agreeing ones are added, by their mask bits.
    const __m128i length = _mm_set1_epi16(static_cast<int16_t>(edge.length));
    const __m128i bearing = _mm_set1_epi16(static_cast<int16_t>(edge.bearing));
    const __m128i turn = _mm_set1_epi16(static_cast<int16_t>(edge.turn));
    const __m128i tolerance = _mm_set1_epi16(static_cast<int16_t>(kLengthBase + edge.length));
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(LengthFactor(edge)));
    const __m128i full_turn = _mm_set1_epi16(kFullTurn);
    const __m128i angle_limit = _mm_set1_epi16(kAngleTolerance);
    const __m128i full = _mm_set1_epi16(kEdgeAgreement);
    const __m128i angle_weight = _mm_set1_epi16(kTerm / kAngleTolerance);
    const __m128i scale = _mm_set1_epi16(kLengthScale);
    auto folded = [&](__m128i a, __m128i b) {
      const __m128i d = _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
      return _mm_min_epi16(d, _mm_sub_epi16(full_turn, d));
    };
    alignas(16) int16_t values[8];
    for (int32_t k = begin; k < end; k += 8) {
      auto load = [k](const std::vector<int16_t>& field) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data() + k));
      };
      const __m128i d = _mm_sub_epi16(length, load(index.length));
      const __m128i difference =
          _mm_mullo_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d)), scale);
      const __m128i b = folded(bearing, load(index.bearing));
      const __m128i t = folded(turn, load(index.turn));
      const __m128i refused = _mm_or_si128(
          _mm_cmpgt_epi16(difference, tolerance),
          _mm_or_si128(_mm_cmpgt_epi16(b, angle_limit), _mm_cmpgt_epi16(t, angle_limit)));
      // One bit per lane for the agreeing lanes of this block that lie before end.
      uint32_t mask = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_packs_epi16(refused, _mm_setzero_si128())) ^ 0xFF);
      if (end - k < 8) mask &= (1u << (end - k)) - 1;
      if (mask == 0) continue;
      const __m128i length_term = _mm_mulhi_epu16(_mm_slli_epi16(difference, 4), factor);
      const __m128i value = _mm_sub_epi16(_mm_sub_epi16(full, length_term),
                                          _mm_mullo_epi16(_mm_add_epi16(b, t), angle_weight));
      _mm_store_si128(reinterpret_cast<__m128i*>(values), value);
      do {
        const int lane = __builtin_ctz(mask);
        from_row[index.from[k + lane]] += values[lane];
        to_row[index.to[k + lane]] += values[lane];
        mask &= mask - 1;
      } while (mask != 0);
    }
    return;
  }
#endif
  AddSpanAgreementsPortable(edge, index, begin, end, from_row, to_row);
}

int32_t EdgeAgreement(const Edge& probe, const Edge& candidate) {
  return Agreement(probe, LengthFactor(probe), candidate.length, candidate.bearing, candidate.turn);
}

void FindSeeds(const PrintModel& probe, const PrintModel& candidate, int32_t max_rotation,
               SeedScratch& scratch, std::vector<Seed>& seeds) {
  const int probe_count = probe.features->minutia_count;
  const int candidate_count = candidate.features->minutia_count;
  std::vector<int32_t>& similarity = scratch.similarity;
  similarity.assign(static_cast<size_t>(probe_count) * static_cast<size_t>(candidate_count), 0);
  seeds.clear();
  const EdgeIndex& index = candidate.edge_index;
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
      AddSpanAgreements(edge, index, begin, end, from_row, to_row);
    }
  }

  // The pairs with a similarity and a turn within max_rotation, counted and then gathered
  // without a branch per pair (about one in four qualifies, at random).
  std::vector<int16_t>& directions = scratch.directions;
  directions.resize(static_cast<size_t>(candidate_count));
  for (int j = 0; j < candidate_count; ++j) {
    directions[static_cast<size_t>(j)] =
        static_cast<int16_t>(candidate.features->minutiae[j].direction % kFullTurn);
  }
  auto qualifies = [&](int i, int j, int32_t direction) {
    const int positive = similarity[static_cast<size_t>(i) * candidate_count + j] > 0;
    const int turn_allowed = Folded(direction, directions[static_cast<size_t>(j)]) <= max_rotation;
    return static_cast<size_t>(positive & turn_allowed);
  };
  size_t count = 0;
  for (int i = 0; i < probe_count; ++i) {
    const int32_t direction = probe.features->minutiae[i].direction % kFullTurn;
    for (int j = 0; j < candidate_count; ++j) count += qualifies(i, j, direction);
  }
  std::vector<Seed>& ranked = scratch.ranked;
  ranked.resize(count + 1);  // the last slot takes the writes of pairs that do not qualify
  size_t filled = 0;
  for (int i = 0; i < probe_count; ++i) {
    const int32_t* row = similarity.data() + static_cast<size_t>(i) * candidate_count;
    const int32_t direction = probe.features->minutiae[i].direction % kFullTurn;
    for (int j = 0; j < candidate_count; ++j) {
      ranked[std::min(filled, count)] = {row[j], i, j};
      filled += qualifies(i, j, direction);
    }
  }
  ranked.resize(count);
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
