#include "match/pair_table.h"

#include <algorithm>
#include <cstdint>

#include "common/vector_switch.h"
#include "match/geometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "common/tables.h"

namespace dactyra {

LengthBounds StoredLengths(const PairTableShape& shape) {
  LengthBounds bounds{shape.min_length, shape.max_length};
  if (shape.limited) {
    if (!shape.probe) ++bounds.shortest;
    --bounds.longest;
  }
  return bounds;
}

void SummarizePrint(const FeaturesData& data, PairTable& table) {
  const int n = data.minutia_count;
  int typed = 0, curved = 0, rated = 0;
  int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < n; ++i) {
    const Minutia& m = data.minutiae[i];
    if (i == 0 || m.x < min_x) min_x = m.x;
    if (i == 0 || m.x > max_x) max_x = m.x;
    if (i == 0 || m.y < min_y) min_y = m.y;
    if (i == 0 || m.y > max_y) max_y = m.y;
    typed += m.type != 0;
    curved += m.curvature != kNoAngle;
    rated += m.quality != kNoAngle;
  }
  table.centre_x = (min_x + max_x) / 2;
  table.centre_y = (min_y + max_y) / 2;
  table.has_types = 2 * typed >= n;
  table.has_curvature = 2 * curved >= n;
  table.has_quality = 2 * rated >= n;
  table.has_orientations = data.orientation_width != 0 && data.orientation_height != 0;
  table.has_g = data.g != 255;
}

bool FitsSixteenBits(const FeaturesData& data) {
  constexpr int32_t kWidestSpread = 32767;
  if (data.minutia_count == 0) return true;
  int32_t min_x = data.minutiae[0].x, max_x = min_x, min_y = data.minutiae[0].y, max_y = min_y;
  for (int k = 1; k < data.minutia_count; ++k) {
    min_x = std::min(min_x, data.minutiae[k].x);
    max_x = std::max(max_x, data.minutiae[k].x);
    min_y = std::min(min_y, data.minutiae[k].y);
    max_y = std::max(max_y, data.minutiae[k].y);
  }
  return static_cast<int64_t>(max_x) - min_x <= kWidestSpread &&
         static_cast<int64_t>(max_y) - min_y <= kWidestSpread;
}

void LayOutPositions(const FeaturesData& data, std::vector<int16_t>& xy) {
  const int n = data.minutia_count;
  xy.assign(2 * static_cast<size_t>(n) + 8, 0);
  for (int k = 0; k < n; ++k) {
    xy[2 * k] = static_cast<int16_t>(data.minutiae[k].x - data.minutiae[0].x);
    xy[2 * k + 1] = static_cast<int16_t>(data.minutiae[k].y - data.minutiae[0].y);
  }
}

namespace {

Pair MakePair(const FeaturesData& data, int first, int second, int length) {
  const Minutia& a = data.minutiae[first];
  const Minutia& b = data.minutiae[second];
  const int forward = DirectionBranchFree(b.x - a.x, b.y - a.y);
  // The quadrant rules of dir() make the reverse direction exactly the opposite one.
  const int backward = forward < kHalfTurn ? forward + kHalfTurn : forward - kHalfTurn;
  Pair pair;
  pair.length = length;
  pair.first = static_cast<int16_t>(first);
  pair.second = static_cast<int16_t>(second);
  pair.axis = forward % kHalfTurn;
  pair.rel1 = Wrap(forward - a.direction, kFullTurn);
  pair.rel2 = Wrap(backward - b.direction, kFullTurn);
  return pair;
}

// The squared distances whose pair length (PairDistance) lies in [min_length, max_length]
// form the range [low, high): lengths grow with the squared distance and change only at
// squares, the last time at 255 * 255.
struct SquaredRange {
  int64_t low;
  int64_t high;
};

// The smallest squared distance whose pair length is at least `length`: lengths are the
// distance's floor made odd, so length 2k + 1 starts at (2k)^2 and 2k at (2k)^2 too.
int64_t FirstSquareOfLength(int64_t length) {
  if (length <= 1) return 0;
  if (length > 255) return INT64_MAX;
  const int64_t root = length % 2 == 1 ? length - 1 : length;
  return root * root;
}

SquaredRange SquaredLengthRange(int32_t min_length, int32_t max_length) {
  return {FirstSquareOfLength(min_length), FirstSquareOfLength(int64_t{max_length} + 1)};
}

// The pairs of row i (partners i < j < end) whose squared distance is in range, written from
// `first` on; returns how many. Each candidate is written and kept by a count, so that no
// branch depends on a distance.
size_t EnumerateRow(const FeaturesData& data, int i, int end, SquaredRange range,
                    PairTableScratch::Enumerated* first) {
  const Minutia& a = data.minutiae[i];
  size_t kept = 0;
  for (int j = i + 1; j < end; ++j) {
    const Minutia& b = data.minutiae[j];
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t squared = dx * dx + dy * dy;
    first[kept] = {static_cast<int16_t>(i), static_cast<int16_t>(j), 0};
    kept += (squared >= range.low) & (squared < range.high);
  }
  return kept;
}

#if defined(__SSE2__)
// The pairs of row i, four partners at a time, with their lengths: PairDistance is the
// floor of the root of the squared distance (255 from 65025 on) made odd, and the single
// precision root of an integer up to 65535 never rounds up to the next integer. Every
// partner is written and kept by its bit of the mask, so that no branch depends on a
// distance.
size_t EnumerateRowSse2(const std::vector<int16_t>& xy, int i, int end, SquaredRange range,
                        PairTableScratch::Enumerated* first) {
  const int32_t low = static_cast<int32_t>(std::min<int64_t>(range.low, INT32_MAX));
  const int32_t high = static_cast<int32_t>(std::min<int64_t>(range.high, INT32_MAX));
  const __m128i below = _mm_set1_epi32(low - 1);
  const __m128i above = _mm_set1_epi32(high);
  const __m128i largest = _mm_set1_epi32(65535);
  const __m128i odd = _mm_set1_epi32(1);
  const uint32_t origin = static_cast<uint16_t>(xy[2 * i]) |
                          static_cast<uint32_t>(static_cast<uint16_t>(xy[2 * i + 1])) << 16;
  const __m128i from = _mm_set1_epi32(static_cast<int32_t>(origin));
  const int16_t row = static_cast<int16_t>(i);
  alignas(16) int32_t lengths[4];
  size_t kept = 0;
  for (int j = i + 1; j < end; j += 4) {
    const __m128i offsets =
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xy.data() + 2 * j)), from);
    const __m128i squared = _mm_madd_epi16(offsets, offsets);
    const __m128i ok =
        _mm_and_si128(_mm_cmpgt_epi32(squared, below), _mm_cmplt_epi32(squared, above));
    unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    const int left = end - j;
    mask &= left >= 4 ? 0xFu : (1u << left) - 1u;
    // min(squared, 65535) from the comparison (squared is never negative here).
    const __m128i big = _mm_cmpgt_epi32(squared, largest);
    const __m128i clamped =
        _mm_or_si128(_mm_and_si128(big, largest), _mm_andnot_si128(big, squared));
    const __m128i roots = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(clamped)));
    _mm_store_si128(reinterpret_cast<__m128i*>(lengths), _mm_or_si128(roots, odd));
    for (int lane = 0; lane < 4; ++lane) {
      first[kept] = {row, static_cast<int16_t>(j + lane), lengths[lane]};
      kept += (mask >> lane) & 1u;
    }
  }
  return kept;
}
#endif

// Whether the minutiae come in order of y, as the extractor writes them (top to bottom).
bool SortedByY(const FeaturesData& data) {
  for (int k = 1; k < data.minutia_count; ++k) {
    if (data.minutiae[k].y < data.minutiae[k - 1].y) return false;
  }
  return true;
}

// Where row i's partners end. When the minutiae are sorted by y, the partners from the first
// one whose vertical gap alone reaches the range's end on are all too far: the row stops
// there (`end`, the previous row's end, only moves forward). Otherwise every partner is a
// candidate.
int RowEnd(const FeaturesData& data, bool sorted_by_y, int i, SquaredRange range, int end) {
  const int n = data.minutia_count;
  if (!sorted_by_y) return n;
  end = std::max(end, i + 1);
  const int64_t y = data.minutiae[i].y;
  while (end < n) {
    const int64_t dy = data.minutiae[end].y - y;
    if (dy * dy >= range.high) break;
    ++end;
  }
  return end;
}

// Lists the pairs (i < j) whose squared distance is in range, in index order, with their
// lengths, and stops at `cap` pairs; returns how many.
size_t EnumeratePairs(const FeaturesData& data, SquaredRange range, size_t cap,
                      PairTableScratch& scratch) {
  auto& out = scratch.enumerated;
  const int n = data.minutia_count;
#if defined(__SSE2__)
  const bool vector = VectorInstructionsOn() && FitsSixteenBits(data);
  if (vector) LayOutPositions(data, scratch.positions);
#endif
  const bool sorted_by_y = SortedByY(data);
  size_t count = 0;
  int end = 0;
  for (int i = 0; i < n && count < cap; ++i) {
    end = RowEnd(data, sorted_by_y, i, range, end);
    const size_t row = static_cast<size_t>(end - i - 1);
    // One slot more: the vector rows write the entry after their last kept one.
    if (out.size() < count + row + 1) out.resize(std::max(2 * out.size(), count + row + 1));
    PairTableScratch::Enumerated* const first = out.data() + count;
#if defined(__SSE2__)
    if (vector) {
      count += std::min(EnumerateRowSse2(scratch.positions, i, end, range, first), cap - count);
      continue;
    }
#endif
    const size_t kept = std::min(EnumerateRow(data, i, end, range, first), cap - count);
    const Minutia& a = data.minutiae[i];
    for (size_t k = 0; k < kept; ++k) {
      const Minutia& b = data.minutiae[first[k].second];
      first[k].length = PairDistance(static_cast<int>(static_cast<int64_t>(b.x) - a.x),
                                     static_cast<int>(static_cast<int64_t>(b.y) - a.y));
    }
    count += kept;
  }
  return count;
}

}  // namespace

void BuildPairTable(const FeaturesData& data, const PairTableShape& shape,
                    PairTableScratch& scratch, PairTable& table) {
  SummarizePrint(data, table);
  table.pairs.clear();
  table.entries.clear();
  table.longest = 0;

  const LengthBounds bounds = StoredLengths(shape);
  const int32_t min_length = bounds.shortest;
  const int32_t max_length = bounds.longest;

  // Enumerate in index order; a limited candidate stops once its slots are taken.
  const bool capped = shape.limited && !shape.probe;
  const size_t cap = capped ? static_cast<size_t>(std::max(shape.limit, 0)) : SIZE_MAX;
  const size_t count =
      EnumeratePairs(data, SquaredLengthRange(min_length, max_length), cap, scratch);
  auto& enumerated = scratch.enumerated;
  // Counting sort by length. Filling each length's slots from the back leaves the pairs of
  // one length in reverse order of enumeration. The enumerated lengths all lie in
  // [min_length, max_length], so only those counts are cleared and summed.
  const int shortest = std::min(std::max(min_length, 0), 256);
  const int longest = std::max(std::min(max_length + 1, 256), shortest);
  int32_t counts[256];
  std::fill(counts + shortest, counts + longest, 0);
  for (size_t k = 0; k < count; ++k) ++counts[enumerated[k].length];
  int32_t end[256];
  int32_t total = 0;
  for (int l = shortest; l < longest; ++l) {
    total += counts[l];
    end[l] = total;
  }
  auto& order = scratch.order;
  order.resize(count);
  for (size_t k = 0; k < count; ++k) order[--end[enumerated[k].length]] = k;

  // Slots: every pair (twice for a probe) unless limited, then only the shortest ones.
  const size_t slot_limit =
      shape.limited ? static_cast<size_t>(std::max(shape.limit, 0)) : static_cast<size_t>(-1);
  const size_t per_pair = shape.probe ? 2 : 1;
  table.pairs.reserve(std::min(slot_limit, count * per_pair));
  for (size_t k = 0; k < order.size() && table.pairs.size() < slot_limit; ++k) {
    const auto& e = enumerated[order[k]];
    const Pair pair = MakePair(data, e.first, e.second, e.length);
    table.pairs.push_back(pair);
    if (shape.probe && table.pairs.size() < slot_limit) {
      Pair twin = pair;
      twin.first = pair.second;
      twin.second = pair.first;
      twin.rel1 = pair.rel2;
      twin.rel2 = pair.rel1;
      table.pairs.push_back(twin);
    }
    table.longest = e.length;
  }
  if (shape.limited) ++table.longest;

  // rel1 lists: a stable bucketing keeps every list in ascending length order.
  int32_t list_counts[kRel1Lists] = {};
  for (const Pair& pair : table.pairs) ++list_counts[pair.rel1];
  table.list_start[0] = 0;
  for (int r = 0; r < kRel1Lists; ++r) {
    table.list_start[r + 1] = table.list_start[r] + list_counts[r];
  }
  table.entries.resize(table.pairs.size());
  int32_t next[kRel1Lists];
  std::copy(table.list_start, table.list_start + kRel1Lists, next);
  for (size_t k = 0; k < table.pairs.size(); ++k) {
    const Pair& pair = table.pairs[k];
    table.entries[next[pair.rel1]++] = {static_cast<int16_t>(pair.length),
                                        static_cast<int16_t>(pair.rel2), static_cast<int32_t>(k)};
  }
  // Only a probe's entries are walked in order with their lists.
  table.probe_entries.resize(shape.probe ? table.entries.size() : 0);
  for (int r = 0; shape.probe && r < kRel1Lists; ++r) {
    for (int32_t k = table.list_start[r]; k < table.list_start[r + 1]; ++k) {
      const PairListEntry& entry = table.entries[k];
      const Pair& pair = table.pairs[entry.pair];
      table.probe_entries[k] = {entry.length, entry.rel2,  static_cast<int16_t>(r),
                                pair.first,   pair.second, entry.pair};
    }
  }
}

}  // namespace dactyra
