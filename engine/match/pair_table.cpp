#include "pair_table.h"

#include <algorithm>
#include <cstdint>

#include "geometry.h"
#include "tables.h"

namespace dactyra {

namespace {

void Summarize(const FeaturesData& data, PairTable& table) {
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

Pair MakePair(const FeaturesData& data, int first, int second, int length) {
  const Minutia& a = data.minutiae[first];
  const Minutia& b = data.minutiae[second];
  const int forward = Direction(a.x, a.y, b.x, b.y);
  // The quadrant rules of dir() make the reverse direction exactly the opposite one.
  const int backward = forward < 120 ? forward + 120 : forward - 120;
  Pair pair;
  pair.length = length;
  pair.first = static_cast<int16_t>(first);
  pair.second = static_cast<int16_t>(second);
  pair.axis = forward % 120;
  pair.rel1 = Wrap(forward - a.direction, 240);
  pair.rel2 = Wrap(backward - b.direction, 240);
  return pair;
}

// The squared distances whose pair length (PairDistance) lies in [min_length, max_length]
// form the range [low, high): lengths grow with the squared distance and change only at
// squares, the last time at 255 * 255.
struct SquaredRange {
  int64_t low;
  int64_t high;
};

int LengthOfSquare(int64_t squared) {
  return squared >= 255 * 255 ? 255 : (IntSqrtFloor(static_cast<int32_t>(squared)) | 1);
}

SquaredRange SquaredLengthRange(int32_t min_length, int32_t max_length) {
  SquaredRange range = {INT64_MAX, INT64_MAX};
  for (int64_t d = 255; d >= 0; --d) {
    if (LengthOfSquare(d * d) >= min_length) range.low = d * d;
    if (LengthOfSquare(d * d) > max_length) range.high = d * d;
  }
  return range;
}

// Lists the pairs (i < j) whose squared distance is in range, in index order, with their
// lengths, and stops at `cap` pairs; returns how many. Each row is written whole and the
// pairs out of range are overwritten by the next one, so that no branch depends on a
// distance.
size_t EnumeratePairs(const FeaturesData& data, SquaredRange range, size_t cap,
                      std::vector<PairTableScratch::Enumerated>& out) {
  const int n = data.minutia_count;
  size_t count = 0;
  for (int i = 0; i < n && count < cap; ++i) {
    const size_t row = static_cast<size_t>(n - i - 1);
    if (out.size() < count + row) out.resize(std::max(2 * out.size(), count + row));
    PairTableScratch::Enumerated* const first = out.data() + count;
    const Minutia& a = data.minutiae[i];
    size_t kept = 0;
    for (int j = i + 1; j < n; ++j) {
      const Minutia& b = data.minutiae[j];
      const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
      const int64_t squared = dx * dx + dy * dy;
      first[kept] = {static_cast<int16_t>(i), static_cast<int16_t>(j), 0};
      kept += (squared >= range.low) & (squared < range.high);
    }
    kept = std::min(kept, cap - count);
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
  Summarize(data, table);
  table.pairs.clear();
  table.entries.clear();
  table.longest = 0;

  int32_t min_length = shape.min_length;
  int32_t max_length = shape.max_length;
  if (shape.limited) {
    if (!shape.probe) ++min_length;
    --max_length;
  }

  // Enumerate in index order; a limited candidate stops once its slots are taken.
  const bool capped = shape.limited && !shape.probe;
  const size_t cap = capped ? static_cast<size_t>(std::max(shape.limit, 0)) : SIZE_MAX;
  const size_t count =
      EnumeratePairs(data, SquaredLengthRange(min_length, max_length), cap, scratch.enumerated);
  auto& enumerated = scratch.enumerated;
  int32_t counts[256] = {};
  for (size_t k = 0; k < count; ++k) ++counts[enumerated[k].length];

  // Counting sort by length. Filling each length's slots from the back leaves the pairs of
  // one length in reverse order of enumeration.
  int32_t end[256];
  int32_t total = 0;
  for (int l = 0; l < 256; ++l) {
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
  for (int r = 0; r < kRel1Lists; ++r)
    table.list_start[r + 1] = table.list_start[r] + list_counts[r];
  table.entries.resize(table.pairs.size());
  int32_t next[kRel1Lists];
  std::copy(table.list_start, table.list_start + kRel1Lists, next);
  for (size_t k = 0; k < table.pairs.size(); ++k) {
    const Pair& pair = table.pairs[k];
    table.entries[next[pair.rel1]++] = {static_cast<int16_t>(pair.length),
                                        static_cast<int16_t>(pair.rel2), static_cast<int32_t>(k)};
  }
}

}  // namespace dactyra
