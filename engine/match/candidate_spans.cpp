#include "candidate_spans.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "geometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dactyra {

namespace {

// Lengths are at most 255 and angles between rel2 values at most 120, so larger tolerances
// admit everything and are clamped to fit the 16-bit comparisons.
constexpr int kLongestGap = 256;
constexpr int kWidestAngle = 121;
constexpr int kFullCircle = 240;

#if defined(__SSE2__)
std::atomic<bool> g_vector_search{true};
#else
std::atomic<bool> g_vector_search{false};
#endif

bool Admits(int candidate_length, int candidate_rel2, int length, int rel2, int max_length_gap,
            int max_angle_gap) {
  const int length_gap = std::abs(candidate_length - length);
  int angle = std::abs(candidate_rel2 - rel2);
  angle = std::min(angle, kFullCircle - angle);
  return length_gap <= max_length_gap && angle <= max_angle_gap;
}

#if defined(__SSE2__)
int32_t FindSpanHitsSse2(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                         int rel2, int max_length_gap, int max_angle_gap, int32_t* hits) {
  const __m128i probe_length = _mm_set1_epi16(static_cast<int16_t>(length));
  const __m128i probe_rel2 = _mm_set1_epi16(static_cast<int16_t>(rel2));
  const __m128i shortest = _mm_set1_epi16(static_cast<int16_t>(-max_length_gap - 1));
  const __m128i longest = _mm_set1_epi16(static_cast<int16_t>(max_length_gap + 1));
  const __m128i widest = _mm_set1_epi16(static_cast<int16_t>(max_angle_gap + 1));
  const __m128i circle = _mm_set1_epi16(kFullCircle);
  const int16_t* lengths = spans.length.data();
  const int16_t* rel2s = spans.rel2.data();
  int32_t count = 0;
  int32_t k = begin;
  for (; k + 8 <= end; k += 8) {
    const __m128i gap =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lengths + k)), probe_length);
    const __m128i length_ok =
        _mm_and_si128(_mm_cmpgt_epi16(gap, shortest), _mm_cmplt_epi16(gap, longest));
    __m128i angle =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rel2s + k)), probe_rel2);
    angle = _mm_max_epi16(angle, _mm_sub_epi16(_mm_setzero_si128(), angle));
    angle = _mm_min_epi16(angle, _mm_sub_epi16(circle, angle));
    const __m128i ok = _mm_and_si128(length_ok, _mm_cmplt_epi16(angle, widest));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ok, ok))) & 0xFFu;
    while (mask != 0) {
      hits[count++] = k + __builtin_ctz(mask);
      mask &= mask - 1;
    }
  }
  for (; k < end; ++k) {
    hits[count] = k;
    count += Admits(lengths[k], rel2s[k], length, rel2, max_length_gap, max_angle_gap);
  }
  return count;
}
#endif

}  // namespace

void BuildCandidateSpans(const PairTable& table, int32_t reach, CandidateSpans& spans) {
  spans.reach = reach;
  const size_t lists = static_cast<size_t>(kRel1Lists) + 2 * static_cast<size_t>(reach);
  spans.list_start.resize(lists + 1);
  size_t total = 0;
  for (size_t k = 0; k < lists; ++k) {
    const int r = Wrap(static_cast<int>(k) - reach, kRel1Lists);
    spans.list_start[k] = static_cast<int32_t>(total);
    total += static_cast<size_t>(table.list_start[r + 1] - table.list_start[r]);
  }
  spans.list_start[lists] = static_cast<int32_t>(total);
  spans.length.resize(total);
  spans.rel2.resize(total);
  spans.list.resize(total);
  spans.pair.resize(total);
  size_t longest_run = 0;
  for (size_t k = 0; k < lists; ++k) {
    const int r = Wrap(static_cast<int>(k) - reach, kRel1Lists);
    int32_t to = spans.list_start[k];
    for (int32_t from = table.list_start[r]; from < table.list_start[r + 1]; ++from, ++to) {
      const PairListEntry& entry = table.entries[from];
      spans.length[to] = entry.length;
      spans.rel2[to] = entry.rel2;
      spans.list[to] = static_cast<int16_t>(k);
      spans.pair[to] = entry.pair;
    }
    if (k + 2 * reach < lists) {
      longest_run = std::max(longest_run, static_cast<size_t>(spans.list_start[k + 2 * reach + 1] -
                                                              spans.list_start[k]));
    }
  }
  if (spans.hits.size() < longest_run) spans.hits.resize(longest_run);
}

int32_t FindSpanHitsPortable(const CandidateSpans& spans, int32_t begin, int32_t end, int length,
                             int rel2, int max_length_gap, int max_angle_gap, int32_t* hits) {
  int32_t count = 0;
  for (int32_t k = begin; k < end; ++k) {
    hits[count] = k;
    count += Admits(spans.length[k], spans.rel2[k], length, rel2, max_length_gap, max_angle_gap);
  }
  return count;
}

int32_t FindSpanHits(const CandidateSpans& spans, int32_t begin, int32_t end, int length, int rel2,
                     int max_length_gap, int max_angle_gap, int32_t* hits) {
  max_length_gap = std::min(max_length_gap, kLongestGap);
  max_angle_gap = std::min(max_angle_gap, kWidestAngle);
#if defined(__SSE2__)
  if (g_vector_search.load(std::memory_order_relaxed)) {
    return FindSpanHitsSse2(spans, begin, end, length, rel2, max_length_gap, max_angle_gap, hits);
  }
#endif
  return FindSpanHitsPortable(spans, begin, end, length, rel2, max_length_gap, max_angle_gap, hits);
}

void UseVectorSpanSearch(bool on) {
  g_vector_search.store(on && VectorSpanSearchAvailable(), std::memory_order_relaxed);
}

bool VectorSpanSearchAvailable() {
#if defined(__SSE2__)
  return true;
#else
  return false;
#endif
}

}  // namespace dactyra
