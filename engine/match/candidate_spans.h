// The candidate's rel1 lists laid out for pair scoring. The lists are continued circularly by
// `reach` lists on both sides, so the lists within the angle tolerance of any rel1 value form
// one contiguous run of entries; length and rel2 sit in arrays of their own so that a run is
// searched without a branch per entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/tables.h"
#include "common/vector_switch.h"
#include "match/pair_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dactyra {

// A candidate pair as the core reads it: its minutiae and rel1. (Its axis is rel1 plus the
// first minutia's direction, modulo a half turn, also once the minutiae are rotated.)
struct CandidatePair {
  int16_t first;
  int16_t second;
  int16_t rel1;
};

struct CandidateSpans {
  // Entries past the last run, so that whole blocks of the vector search can be read; no
  // search admits them.
  static constexpr int32_t kPadding = 16;

  int32_t reach = 0;
  // Extended list k (rel1 list Wrap(k - reach)) holds entries [list_start[k], list_start[k + 1]).
  std::vector<int32_t> list_start;
  // Each entry's length (at most 255) in the low byte and rel2 (at most 239) in the high
  // byte, so that one load brings both for eight entries.
  std::vector<uint16_t> shape;
  // Extended list index of each entry, kept only when runs span more than the circle;
  // otherwise RunOffset finds an entry's place in a run from its rel1.
  std::vector<int32_t> list;
  std::vector<int32_t> pair;  // index into pairs
  // The candidate's pairs (the table's, in its order, or a prepared candidate's, list by
  // list); pair_count of them are in use.
  std::vector<CandidatePair> pairs;
  int32_t pair_count = 0;

  int Length(int32_t k) const { return shape[k] & 0xFF; }
  int Rel2(int32_t k) const { return shape[k] >> 8; }
  static uint16_t Shape(int length, int rel2) { return static_cast<uint16_t>(length | rel2 << 8); }

  // Entries of the lists within reach of rel1 list r.
  int32_t RunBegin(int r) const { return list_start[r]; }
  int32_t RunEnd(int r) const { return list_start[r + 2 * reach + 1]; }
  // The offset (0 .. 2 reach) in the run around rel1 list r of the list of entry k, whose
  // pair has rel1 `rel1`.
  int RunOffset(int32_t k, int rel1, int r) const {
    if (!list.empty()) return list[k] - r;
    int offset = rel1 - r + reach;
    if (offset < 0) offset += kRel1Lists;
    if (offset >= kRel1Lists) offset -= kRel1Lists;
    return offset;
  }
};

// Lays out table's lists with `reach` lists continued on both sides, and its pairs. Throws
// std::bad_alloc.
void BuildCandidateSpans(const PairTable& table, int32_t reach, CandidateSpans& spans);

// The spans of lists whose entries the caller wrote to spans.shape from index 0 on, list
// after list (list r holds [list_start[r], list_start[r + 1])), entry k being pair
// k: moves them into place and adds the lists continued on both sides, as BuildCandidateSpans
// lays out a table. The arrays must hold twice the entries plus CandidateSpans::kPadding;
// reach at most kRel1Lists.
void CompleteCandidateSpans(const int32_t* list_start, int32_t reach, CandidateSpans& spans);

// Whether an entry of the given length and rel2 is within max_length_gap of `length` and
// within max_angle_gap of `rel2` on the circle of kFullTurn.
bool SpanEntryAdmitted(int entry_length, int entry_rel2, int length, int rel2, int max_length_gap,
                       int max_angle_gap);

// The search of FindSpanHits one entry at a time, without vector instructions; FindSpanHits
// uses it where they are missing, and tests hold the two to the same results.
int32_t FindSpanHitsPortable(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                             int rel2, int max_length_gap, int max_angle_gap, int32_t* hits);

namespace span_search {

// Lengths are at most 255 and angles between rel2 values at most 120, so larger tolerances
// admit everything and are clamped to fit byte comparisons.
constexpr int kLongestGap = 255;
constexpr int kWidestAngle = 120;

#if defined(__SSE2__)
// For each 8-bit mask of admitted lanes, the admitted lane numbers in ascending order (one
// byte each, from the lowest byte on) and how many there are: a block's hits are written as
// vector stores instead of a loop over the set bits, whose count follows no pattern.
struct LaneCompaction {
  uint64_t lanes[256];
  uint8_t count[256];
  constexpr LaneCompaction() : lanes(), count() {
    for (int mask = 0; mask < 256; ++mask) {
      int n = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if ((mask >> lane) & 1) lanes[mask] |= static_cast<uint64_t>(lane) << (8 * n++);
      }
      count[mask] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr LaneCompaction kLaneCompaction{};

// The tolerances as comparison bounds of an entry's two bytes (length low, rel2 high),
// built once for many searches.
struct Sse2Bounds {
  __m128i gaps;  // max_length_gap (0..255) | max_angle_gap (0..120) << 8 in each 16-bit lane
};

inline Sse2Bounds MakeSse2Bounds(int max_length_gap, int max_angle_gap) {
  return {
      _mm_set1_epi16(static_cast<int16_t>(CandidateSpans::Shape(max_length_gap, max_angle_gap)))};
}

// The hits among eight lanes (the mask's bits) of the block at `first`, written as eight
// slots from hits + count (tags likewise when given); returns the new count.
inline int32_t StoreHits(unsigned mask, int32_t first, int32_t* hits, int32_t* tags,
                         __m128i tag_block, int32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes = _mm_unpacklo_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kLaneCompaction.lanes[mask])), zero);
  const __m128i block = _mm_set1_epi32(first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hits + count),
                   _mm_add_epi32(_mm_unpacklo_epi16(lanes, zero), block));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hits + count + 4),
                   _mm_add_epi32(_mm_unpackhi_epi16(lanes, zero), block));
  if (tags != nullptr) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tags + count), tag_block);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tags + count + 4), tag_block);
  }
  return count + kLaneCompaction.count[mask];
}

// Eight entries at a time, both bytes of each at once: |entry - probe| of bytes as the larger
// minus the smaller; the rel2 byte's difference folded onto the circle by taking the smaller
// of d and 240 - d (the length byte's 240 - d is raised to 255, so that it keeps d); an entry
// is admitted when both saturated differences to the gaps are 0, i.e. its 16-bit lane is.
// (Sixteen at a time halves the blocks of the long runs but doubles the writing of each
// block's hits, which costs more at both speeds.) When tags is given, each hit's slot of tags
// receives `tag`, written by the same blocks.
inline int32_t FindSse2(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                        int rel2, const Sse2Bounds& bounds, int32_t* hits, int32_t* tags = nullptr,
                        int32_t tag = 0) {
  const __m128i probe = _mm_set1_epi16(static_cast<int16_t>(CandidateSpans::Shape(length, rel2)));
  const __m128i circle = _mm_set1_epi8(static_cast<char>(kFullTurn));
  const __m128i length_bytes = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i tag_block = _mm_set1_epi32(tag);
  const uint16_t* shapes = spans.shape.data();
  int32_t count = 0;
  for (int32_t k = begin; k < end; k += 8) {
    const __m128i entry = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shapes + k));
    const __m128i apart = _mm_sub_epi8(_mm_max_epu8(entry, probe), _mm_min_epu8(entry, probe));
    const __m128i folded =
        _mm_min_epu8(apart, _mm_or_si128(_mm_sub_epi8(circle, apart), length_bytes));
    const __m128i admitted = _mm_cmpeq_epi16(_mm_subs_epu8(folded, bounds.gaps), zero);
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(admitted, admitted))) & 0xFFu;
    // The last block may reach into the next run.
    const int32_t left = end - k;
    mask &= left >= 8 ? 0xFFu : (1u << left) - 1u;
    // Eight slots from hits + count are written; only the hits are kept, so hits has room
    // for a block more than the longest run.
    count = StoreHits(mask, k, hits, tags, tag_block, count);
  }
  return count;
}
#endif

}  // namespace span_search

// The entries of [begin, end) (a run of spans) whose length differs from `length` (0..255) by
// at most max_length_gap and whose rel2 lies within max_angle_gap of `rel2` (0..239) on the
// circle of kFullTurn: their indices are written to hits in ascending order and their number
// is returned. hits needs room for end - begin + CandidateSpans::kPadding entries: the vector
// search writes a whole block past its last hit.
inline int32_t FindSpanHits(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                            int rel2, int max_length_gap, int max_angle_gap, int32_t* hits) {
  if (max_length_gap < 0 || max_angle_gap < 0) return 0;
  max_length_gap =
      max_length_gap < span_search::kLongestGap ? max_length_gap : span_search::kLongestGap;
  max_angle_gap =
      max_angle_gap < span_search::kWidestAngle ? max_angle_gap : span_search::kWidestAngle;
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    return span_search::FindSse2(spans, begin, end, length, rel2,
                                 span_search::MakeSse2Bounds(max_length_gap, max_angle_gap), hits);
  }
#endif
  return FindSpanHitsPortable(spans, begin, end, length, rel2, max_length_gap, max_angle_gap, hits);
}

// FindSpanHits for many searches with the same tolerances: the clamping, the choice of
// instructions and the comparison bounds are settled once.
class SpanSearch {
 public:
  // A negative tolerance admits nothing and is never searched with: the bounds keep to 0.
  SpanSearch(int max_length_gap, int max_angle_gap)
      : length_gap_(std::clamp(max_length_gap, 0, span_search::kLongestGap)),
        angle_gap_(std::clamp(max_angle_gap, 0, span_search::kWidestAngle)),
        vector_(VectorInstructionsOn()),
        admits_none_(max_length_gap < 0 || max_angle_gap < 0) {
#if defined(__SSE2__)
    bounds_ = span_search::MakeSse2Bounds(length_gap_, angle_gap_);
#endif
  }

  int32_t Find(const CandidateSpans& spans, int32_t begin, int32_t end, int length, int rel2,
               int32_t* hits) const {
    if (admits_none_) return 0;
#if defined(__SSE2__)
    if (vector_) return span_search::FindSse2(spans, begin, end, length, rel2, bounds_, hits);
#endif
    return FindSpanHitsPortable(spans, begin, end, length, rel2, length_gap_, angle_gap_, hits);
  }

  // Find, and `tag` written to the slot of tags beside each hit (tags has the room of hits).
  int32_t FindTagged(const CandidateSpans& spans, int32_t begin, int32_t end, int length, int rel2,
                     int32_t tag, int32_t* hits, int32_t* tags) const {
    if (admits_none_) return 0;
#if defined(__SSE2__)
    if (vector_) {
      return span_search::FindSse2(spans, begin, end, length, rel2, bounds_, hits, tags, tag);
    }
#endif
    const int32_t count =
        FindSpanHitsPortable(spans, begin, end, length, rel2, length_gap_, angle_gap_, hits);
    std::fill(tags, tags + count, tag);
    return count;
  }

 private:
  int length_gap_;
  int angle_gap_;
  bool vector_;
  bool admits_none_;  // a negative tolerance
#if defined(__SSE2__)
  span_search::Sse2Bounds bounds_;
#endif
};

}  // namespace dactyra
