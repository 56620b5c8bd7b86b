#include "accurate/seeds.h"

#include <algorithm>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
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

// The angle between two directions 0..239, folded to 0..120.
inline int32_t Folded(int32_t a, int32_t b) {
  const int32_t d = a > b ? a - b : b - a;
  return d > kHalfTurn ? kFullTurn - d : d;
}

// A seed's minutia indices in the low bits of its ranking key (records hold at most 1024
// minutiae), and the buckets of the similarities that find the head of the ranking.
constexpr int32_t kIndexMask = 0xFFFF;
constexpr int kBucketShift = 7;
constexpr uint32_t kBuckets = 512;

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

int32_t EdgeLengthFactor(int32_t length) {
  return kLengthFactor / (kLengthBase + length);
}

void AddSpanAgreementsPortable(const Edge& candidate, const EdgeIndex& index, int32_t begin,
                               int32_t end, int32_t* from_row, int32_t* to_row) {
  for (int32_t k = begin; k < end; ++k) {
    const Edge probe{index.from[k], index.to[k], index.length[k], index.bearing[k], index.turn[k]};
    const int32_t agreement =
        Agreement(probe, index.factor[k], candidate.length, candidate.bearing, candidate.turn);
    from_row[index.from[k]] += agreement;
    to_row[index.to[k]] += agreement;
  }
}

namespace {

#if defined(__SSE2__)
// A candidate edge's length, bearing and turn in every 16-bit lane.
struct LaneEdge {
  __m128i length, bearing, turn;
  explicit LaneEdge(const Edge& edge)
      : length(_mm_set1_epi16(static_cast<int16_t>(edge.length))),
        bearing(_mm_set1_epi16(static_cast<int16_t>(edge.bearing))),
        turn(_mm_set1_epi16(static_cast<int16_t>(edge.turn))) {}
};

// AddSpanAgreements with vector instructions, inlined where the seeds are found so that its
// constants stay in registers across the spans. Eight probe edges at a time in 16-bit lanes:
// every value below fits (lengths and scaled differences below 2^12, directions below 240, the
// agreement at most 3000, the factors unsigned). Few edges agree, so only the lanes of the
// agreeing ones are added, by their mask bits.
inline __attribute__((always_inline)) void AddSpanSse2(const LaneEdge& edge, const EdgeIndex& index,
                                                       int32_t begin, int32_t end,
                                                       int32_t* from_row, int32_t* to_row) {
  const __m128i base = _mm_set1_epi16(kLengthBase);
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
    auto load = [k](const auto& field) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data() + k));
    };
    const __m128i own_length = load(index.length);
    const __m128i d = _mm_sub_epi16(own_length, edge.length);
    const __m128i difference =
        _mm_mullo_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d)), scale);
    const __m128i b = folded(load(index.bearing), edge.bearing);
    const __m128i t = folded(load(index.turn), edge.turn);
    const __m128i refused = _mm_or_si128(
        _mm_cmpgt_epi16(difference, _mm_add_epi16(own_length, base)),
        _mm_or_si128(_mm_cmpgt_epi16(b, angle_limit), _mm_cmpgt_epi16(t, angle_limit)));
    // One bit per lane for the agreeing lanes of this block that lie before end.
    uint32_t mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(refused, _mm_setzero_si128())) ^ 0xFF);
    if (end - k < 8) mask &= (1u << (end - k)) - 1;
    if (mask == 0) continue;
    const __m128i length_term = _mm_mulhi_epu16(_mm_slli_epi16(difference, 4), load(index.factor));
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
}

// AddSpanSse2 sixteen probe edges at a time, for processors with AVX2: the same lanes, the same
// tests and sums. Each lane's compare result gives two mask bits; the even ones say which agree.
struct WideLaneEdge {
  __m256i length, bearing, turn;
  __attribute__((target("avx2"))) explicit WideLaneEdge(const Edge& edge)
      : length(_mm256_set1_epi16(static_cast<int16_t>(edge.length))),
        bearing(_mm256_set1_epi16(static_cast<int16_t>(edge.bearing))),
        turn(_mm256_set1_epi16(static_cast<int16_t>(edge.turn))) {}
};

__attribute__((target("avx2"), always_inline)) inline void AddSpanAvx2(const WideLaneEdge& edge,
                                                                       const EdgeIndex& index,
                                                                       int32_t begin, int32_t end,
                                                                       int32_t* from_row,
                                                                       int32_t* to_row) {
  const __m256i base = _mm256_set1_epi16(kLengthBase);
  const __m256i full_turn = _mm256_set1_epi16(kFullTurn);
  const __m256i angle_limit = _mm256_set1_epi16(kAngleTolerance);
  const __m256i full = _mm256_set1_epi16(kEdgeAgreement);
  const __m256i angle_weight = _mm256_set1_epi16(kTerm / kAngleTolerance);
  const __m256i scale = _mm256_set1_epi16(kLengthScale);
  alignas(32) int16_t values[16];
  for (int32_t k = begin; k < end; k += 16) {
    const __m256i own_length =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.length.data() + k));
    const __m256i d = _mm256_sub_epi16(own_length, edge.length);
    const __m256i difference = _mm256_mullo_epi16(_mm256_abs_epi16(d), scale);
    const __m256i bd = _mm256_abs_epi16(_mm256_sub_epi16(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.bearing.data() + k)),
        edge.bearing));
    const __m256i b = _mm256_min_epi16(bd, _mm256_sub_epi16(full_turn, bd));
    const __m256i td = _mm256_abs_epi16(_mm256_sub_epi16(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.turn.data() + k)), edge.turn));
    const __m256i t = _mm256_min_epi16(td, _mm256_sub_epi16(full_turn, td));
    const __m256i refused = _mm256_or_si256(
        _mm256_cmpgt_epi16(difference, _mm256_add_epi16(own_length, base)),
        _mm256_or_si256(_mm256_cmpgt_epi16(b, angle_limit), _mm256_cmpgt_epi16(t, angle_limit)));
    uint32_t mask = ~static_cast<uint32_t>(_mm256_movemask_epi8(refused)) & 0x55555555u;
    if (end - k < 16) mask &= (1u << (2 * (end - k))) - 1;
    if (mask == 0) continue;
    const __m256i length_term = _mm256_mulhi_epu16(
        _mm256_slli_epi16(difference, 4),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index.factor.data() + k)));
    const __m256i value =
        _mm256_sub_epi16(_mm256_sub_epi16(full, length_term),
                         _mm256_mullo_epi16(_mm256_add_epi16(b, t), angle_weight));
    _mm256_store_si256(reinterpret_cast<__m256i*>(values), value);
    do {
      const int lane = __builtin_ctz(mask) >> 1;
      from_row[index.from[k + lane]] += values[lane];
      to_row[index.to[k + lane]] += values[lane];
      mask &= mask - 1;
    } while (mask != 0);
  }
}

__attribute__((target("avx2"), noinline)) void AddSpanAgreementsAvx2(const Edge& candidate,
                                                                     const EdgeIndex& index,
                                                                     int32_t begin, int32_t end,
                                                                     int32_t* from_row,
                                                                     int32_t* to_row) {
  AddSpanAvx2(WideLaneEdge(candidate), index, begin, end, from_row, to_row);
}

// For each mask of four lanes, the 32-bit halves of the kept 64-bit lanes moved to the front in
// their order (the rest of the vector is left as it may be).
struct KeepTable {
  alignas(32) int32_t order[16][8] = {};
  constexpr KeepTable() {
    for (int mask = 0; mask < 16; ++mask) {
      int out = 0;
      for (int lane = 0; lane < 4; ++lane) {
        if ((mask >> lane & 1) == 0) continue;
        order[mask][2 * out] = 2 * lane;
        order[mask][2 * out + 1] = 2 * lane + 1;
        ++out;
      }
    }
  }
};
constexpr KeepTable kKeep;

// The ranking keys of one candidate minutia's row (probe_count similarities) whose similarity
// is positive, written in order at list, four at a time with AVX2, when every turn is allowed:
// the keys of the portable loop in FindSeeds, in its order. Writes up to three keys beyond the
// count returned (the list has room for them). The key of probe minutia i is its similarity
// above (kIndexMask - i) << 16 | low.
__attribute__((target("avx2"))) size_t GatherRowKeysAvx2(const int32_t* row, int probe_count,
                                                         uint64_t low, uint64_t* list) {
  size_t count = 0;
  int i = 0;
  __m256i index =
      _mm256_setr_epi64x(static_cast<int64_t>(static_cast<uint64_t>(kIndexMask) << 16 | low),
                         static_cast<int64_t>(static_cast<uint64_t>(kIndexMask - 1) << 16 | low),
                         static_cast<int64_t>(static_cast<uint64_t>(kIndexMask - 2) << 16 | low),
                         static_cast<int64_t>(static_cast<uint64_t>(kIndexMask - 3) << 16 | low));
  const __m256i step = _mm256_set1_epi64x(int64_t{4} << 16);
  for (; i + 4 <= probe_count; i += 4) {
    const __m128i similarities = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const int mask =
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(similarities, _mm_setzero_si128())));
    const __m256i keys =
        _mm256_or_si256(_mm256_slli_epi64(_mm256_cvtepu32_epi64(similarities), 32), index);
    const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kKeep.order[mask]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + count),
                        _mm256_permutevar8x32_epi32(keys, order));
    count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    index = _mm256_sub_epi64(index, step);
  }
  for (; i < probe_count; ++i) {
    list[count] = static_cast<uint64_t>(static_cast<uint32_t>(row[i])) << 32 |
                  static_cast<uint64_t>(kIndexMask - i) << 16 | low;
    count += static_cast<size_t>(row[i] > 0);
  }
  return count;
}
#endif

// The candidate's edge at (the edge bytes of minutia from), its turn from the directions.
inline Edge CandidateEdge(const uint8_t* at, int32_t from, const int16_t* directions) {
  Edge edge;
  edge.from = from;
  edge.to = at[0];
  edge.length = at[1];
  edge.bearing = at[2];
  edge.turn = Wrap(directions[edge.to] - directions[from], kFullTurn);
  return edge;
}

#if defined(__SSE2__)
// The agreements of every candidate edge with the probe edges that may agree, added to the
// similarity rows (probe_count entries a candidate minutia), with AVX2.
__attribute__((target("avx2"))) void AddEdgeAgreementsAvx2(const EdgeIndex& index,
                                                           const NeighbourEdges& edges,
                                                           const int16_t* directions,
                                                           int probe_count, int32_t* similarity) {
  const uint8_t* at = edges.edges;
  for (int j = 0; j < edges.minutiae; ++j) {
    int32_t* from_row = similarity + static_cast<size_t>(j) * probe_count;
    for (int e = 0; e < edges.counts[j]; ++e, at += NeighbourEdges::kEdgeBytes) {
      const Edge edge = CandidateEdge(at, j, directions);
      const ProbeSpans spans = SpansThatMayAgree(index, edge);
      int32_t* to_row = similarity + static_cast<size_t>(edge.to) * probe_count;
      const WideLaneEdge lanes(edge);
      AddSpanAvx2(lanes, index, spans.begin[0], spans.end[0], from_row, to_row);
      if (spans.end[1] > spans.begin[1]) {
        AddSpanAvx2(lanes, index, spans.begin[1], spans.end[1], from_row, to_row);
      }
    }
  }
}
#endif

}  // namespace

void AddSpanAgreements(const Edge& candidate, const EdgeIndex& index, int32_t begin, int32_t end,
                       int32_t* from_row, int32_t* to_row) {
#if defined(__SSE2__)
  if (WideVectorInstructionsOn()) {
    AddSpanAgreementsAvx2(candidate, index, begin, end, from_row, to_row);
    return;
  }
  if (VectorInstructionsOn()) {
    AddSpanSse2(LaneEdge(candidate), index, begin, end, from_row, to_row);
    return;
  }
#endif
  AddSpanAgreementsPortable(candidate, index, begin, end, from_row, to_row);
}

int32_t EdgeAgreement(const Edge& probe, const Edge& candidate) {
  return Agreement(probe, EdgeLengthFactor(probe.length), candidate.length, candidate.bearing,
                   candidate.turn);
}

ProbeSpans SpansThatMayAgree(const EdgeIndex& index, const Edge& candidate) {
  const int first = candidate.bearing - kAngleTolerance;
  const int last = candidate.bearing + kAngleTolerance;
  ProbeSpans spans;
  if (first < 0) {
    spans.begin[0] = index.Begin(first + kFullTurn);
    spans.end[0] = index.End(kFullTurn - 1);
    spans.begin[1] = index.Begin(0);
    spans.end[1] = index.End(last);
  } else if (last >= kFullTurn) {
    spans.begin[0] = index.Begin(first);
    spans.end[0] = index.End(kFullTurn - 1);
    spans.begin[1] = index.Begin(0);
    spans.end[1] = index.End(last - kFullTurn);
  } else {
    spans.begin[0] = index.Begin(first);
    spans.end[0] = index.End(last);
    spans.begin[1] = spans.end[1] = 0;
  }
  return spans;
}

void FindSeeds(const PrintModel& probe, const PrintModel& candidate, int32_t max_rotation,
               SeedScratch& scratch, std::vector<Seed>& seeds) {
  const int probe_count = probe.features->minutia_count;
  const int candidate_count = candidate.features->minutia_count;
  std::vector<int32_t>& similarity = scratch.similarity;
  similarity.assign(static_cast<size_t>(probe_count) * static_cast<size_t>(candidate_count), 0);
  seeds.clear();
  std::vector<int16_t>& directions = scratch.directions;
  directions.resize(static_cast<size_t>(candidate_count + probe_count));
  int16_t* const candidate_directions = directions.data();
  int16_t* const probe_directions = directions.data() + candidate_count;
  for (int j = 0; j < candidate_count; ++j) {
    candidate_directions[j] =
        static_cast<int16_t>(candidate.features->minutiae[j].direction % kFullTurn);
  }
  for (int i = 0; i < probe_count; ++i) {
    probe_directions[i] = static_cast<int16_t>(probe.features->minutiae[i].direction % kFullTurn);
  }

  const EdgeIndex& index = probe.edge_index;
  const NeighbourEdges& edges = candidate.neighbours;
#if defined(__SSE2__)
  const bool vector = VectorInstructionsOn();
  const bool wide = WideVectorInstructionsOn();
#else
  const bool wide = false;
#endif
  const uint8_t* at = edges.edges;
#if defined(__SSE2__)
  if (wide)
    AddEdgeAgreementsAvx2(index, edges, candidate_directions, probe_count, similarity.data());
#endif
  for (int j = wide ? edges.minutiae : 0; j < edges.minutiae; ++j) {
    int32_t* from_row = similarity.data() + static_cast<size_t>(j) * probe_count;
    for (int e = 0; e < edges.counts[j]; ++e, at += NeighbourEdges::kEdgeBytes) {
      const Edge edge = CandidateEdge(at, j, candidate_directions);
      const ProbeSpans spans = SpansThatMayAgree(index, edge);
      int32_t* to_row = similarity.data() + static_cast<size_t>(edge.to) * probe_count;
#if defined(__SSE2__)
      if (vector) {
        const LaneEdge lanes(edge);
        AddSpanSse2(lanes, index, spans.begin[0], spans.end[0], from_row, to_row);
        if (spans.end[1] > spans.begin[1]) {
          AddSpanSse2(lanes, index, spans.begin[1], spans.end[1], from_row, to_row);
        }
        continue;
      }
#endif
      for (int k = 0; k < 2; ++k) {
        AddSpanAgreementsPortable(edge, index, spans.begin[k], spans.end[k], from_row, to_row);
      }
    }
  }

  // The pairs with a similarity and a turn within max_rotation, gathered without a branch per
  // pair (about one in four qualifies, at random): each is written at the end of the list,
  // which grows only when it qualifies. Each is one key that orders as the ranking does: the
  // similarity (positive, below 2^31) above the probe's and the candidate's index, each
  // complemented, so that the larger key comes first. Every turn is within a half turn.
  std::vector<uint64_t>& keys = scratch.keys;
  const size_t pairs = static_cast<size_t>(probe_count) * static_cast<size_t>(candidate_count);
  // Room for the vector path's writes beyond the last key.
  if (keys.size() < pairs + 4) keys.resize(pairs + 4);
  uint64_t* const list = keys.data();
  size_t count = 0;
  const bool any_turn = max_rotation >= kHalfTurn;
  for (int j = 0; j < candidate_count; ++j) {
    const int32_t* row = similarity.data() + static_cast<size_t>(j) * probe_count;
    const int32_t direction = candidate_directions[j];
    const uint64_t low = static_cast<uint64_t>(kIndexMask - j);
#if defined(__SSE2__)
    if (wide && any_turn) {
      count += GatherRowKeysAvx2(row, probe_count, low, list + count);
      continue;
    }
#endif
    for (int i = 0; i < probe_count; ++i) {
      list[count] = static_cast<uint64_t>(static_cast<uint32_t>(row[i])) << 32 |
                    static_cast<uint64_t>(kIndexMask - i) << 16 | low;
      const size_t turn_allowed =
          any_turn || Folded(probe_directions[i], direction) <= max_rotation ? 1 : 0;
      count += static_cast<size_t>(row[i] > 0) & turn_allowed;
    }
  }
  // Most seeds come from the best few pairs: the keys of the highest similarities, at least
  // kHead of them, are found by a histogram of the similarities (the head holds every key of
  // a bucket it reaches into, so it is exactly the first keys of the whole order) and
  // ordered first; the rest only when the head runs out of pairs of unused minutia.
  constexpr size_t kHead = 4 * kSeedCount;
  uint64_t* const end = list + count;
  uint64_t* head_end = end;
  if (count > kHead) {
    uint32_t histogram[kBuckets] = {};
    auto bucket = [](uint64_t key) {
      return std::min(static_cast<uint32_t>(key >> (32 + kBucketShift)), kBuckets - 1);
    };
    for (size_t k = 0; k < count; ++k) ++histogram[bucket(list[k])];
    uint32_t first = kBuckets - 1;
    for (size_t taken = histogram[first]; taken < kHead; taken += histogram[--first]) {
    }
    // The head's keys to the front, the others after them, in one pass without a branch.
    std::vector<uint64_t>& rest = scratch.rest;
    if (rest.size() < count) rest.resize(count);
    size_t in_head = 0, in_rest = 0;
    for (size_t k = 0; k < count; ++k) {
      const uint64_t key = list[k];
      const size_t is_head = bucket(key) >= first ? 1 : 0;
      list[in_head] = key;
      rest[in_rest] = key;
      in_head += is_head;
      in_rest += 1 - is_head;
    }
    std::copy(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(in_rest), list + in_head);
    head_end = list + in_head;
  }
  std::sort(list, head_end, std::greater<uint64_t>());
  scratch.probe_used.assign(static_cast<size_t>(probe_count), 0);
  scratch.candidate_used.assign(static_cast<size_t>(candidate_count), 0);
  for (uint64_t* at = list; at < end && static_cast<int>(seeds.size()) < kSeedCount; ++at) {
    if (at == head_end) std::sort(head_end, end, std::greater<uint64_t>());
    const Seed seed{static_cast<int32_t>(*at >> 32),
                    kIndexMask - static_cast<int32_t>((*at >> 16) & kIndexMask),
                    kIndexMask - static_cast<int32_t>(*at & kIndexMask)};
    if (scratch.probe_used[seed.probe] || scratch.candidate_used[seed.candidate]) continue;
    scratch.probe_used[seed.probe] = scratch.candidate_used[seed.candidate] = 1;
    seeds.push_back(seed);
  }
}

}  // namespace dactyra::accurate
