#include "accurate/alignment.h"

#include <algorithm>
#include <cstdlib>

#include "common/tables.h"
#include "common/vector_switch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dactyra::accurate {

namespace {

constexpr uint8_t kNotComputed = 255;
constexpr int kBlockShift = 4;  // blocks of 16 feature units
constexpr int kBlockCentre = 8;

// Whether two attribute bytes agree, or either is not computed (as 0 or 1, without a branch).
int AttributesAgree(uint8_t a, uint8_t b, int tolerance) {
  return (a == kNotComputed) | (b == kNotComputed) | (std::abs(a - b) <= tolerance);
}

// The orientation of block (column, row), or kNoAngle outside the grid or where it holds
// none (background, or the invalid value 127 a record may carry).
int BlockOrientation(const FeaturesData& features, int32_t x, int32_t y) {
  if (x < 0 || y < 0) return kNoAngle;
  const int32_t column = x >> kBlockShift, row = y >> kBlockShift;
  if (column >= features.orientation_width || row >= features.orientation_height) return kNoAngle;
  const uint8_t value = features.orientations[row][column];
  return value < kHalfTurn ? value : kNoAngle;
}

}  // namespace

void MoveMinutiaePortable(const PrintModel& candidate, const Motion& motion,
                          PairingScratch& scratch) {
  const FeaturesData& b = *candidate.features;
  const size_t room = candidate.xy.size() / 2;
  scratch.moved_x.resize(room);
  scratch.moved_y.resize(room);
  for (int j = 0; j < b.minutia_count; ++j) {
    MoveToProbe(motion, b.minutiae[j].x, b.minutiae[j].y, scratch.moved_x[j], scratch.moved_y[j]);
  }
}

void MoveMinutiae(const PrintModel& candidate, const Motion& motion, PairingScratch& scratch) {
#if defined(__SSE2__)
  if (VectorInstructionsOn() && candidate.positions_fit) {
    // (x, y) . (cos, -sin) and (x, y) . (sin, cos) in one multiply-add each: the cosine and
    // sine lie within +-2^14 and the positions fit 16 bits, so both are exact in 32 bits. Then
    // rounded halves away from zero (a negative value gets one less) and shifted.
    const size_t room = candidate.xy.size() / 2;
    scratch.moved_x.resize(room);
    scratch.moved_y.resize(room);
    auto pair = [](int32_t low, int32_t high) {
      return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                                 (static_cast<uint32_t>(low) & 0xFFFF)));
    };
    const __m128i to_x = pair(motion.cos, -motion.sin);
    const __m128i to_y = pair(motion.sin, motion.cos);
    const __m128i half = _mm_set1_epi32(kUnit >> 1);
    const __m128i tx = _mm_set1_epi32(motion.tx);
    const __m128i ty = _mm_set1_epi32(motion.ty);
    auto unscale = [&](__m128i v, __m128i shift) {
      const __m128i rounded = _mm_add_epi32(_mm_add_epi32(v, half), _mm_srai_epi32(v, 31));
      return _mm_add_epi32(_mm_srai_epi32(rounded, kUnitShift), shift);
    };
    for (size_t k = 0; k < room; k += 4) {
      const __m128i xy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&candidate.xy[2 * k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&scratch.moved_x[k]),
                       unscale(_mm_madd_epi16(xy, to_x), tx));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&scratch.moved_y[k]),
                       unscale(_mm_madd_epi16(xy, to_y), ty));
    }
    return;
  }
#endif
  MoveMinutiaePortable(candidate, motion, scratch);
}

void PairMinutiae(const PrintModel& probe, const PositionBlocks& probe_positions,
                  const PrintModel& candidate, const Motion& motion, int32_t tolerance,
                  PairingScratch& scratch, MinutiaPairs& pairs) {
  const FeaturesData& a = *probe.features;
  const FeaturesData& b = *candidate.features;
  auto& list = scratch.candidates;
  // Room for every pair of minutiae: each near minutia is written at the end and kept by
  // advancing the end when its direction and attributes agree, without a branch on them.
  const size_t room = static_cast<size_t>(a.minutia_count) * static_cast<size_t>(b.minutia_count);
  if (list.size() < room + 1) list.resize(room + 1);
  size_t count = 0;
  const int32_t squared_tolerance = tolerance * tolerance;
  const bool grid = probe_positions.HasGrid() && tolerance <= PositionBlocks::kGridReach;
  MoveMinutiae(candidate, motion, scratch);
  for (int j = 0; j < b.minutia_count; ++j) {
    const Minutia& m = b.minutiae[j];
    const int32_t x = scratch.moved_x[j], y = scratch.moved_y[j];
    // Both below a full turn.
    int direction = candidate.directions[j] + motion.rotation;
    direction -= direction >= kFullTurn ? kFullTurn : 0;
    auto hit = [&](int32_t i) {
      const Minutia& p = a.minutiae[i];
      const int agrees = (AngleBetween(probe.directions[i], direction) <= kDirectionTolerance) &
                         AttributesAgree(p.curvature, m.curvature, kCurvatureTolerance) &
                         AttributesAgree(p.quality, m.quality, kQualityTolerance);
      const int32_t dx = p.x - x, dy = p.y - y;
      list[count] = static_cast<uint64_t>(static_cast<uint32_t>(dx * dx + dy * dy)) << 32 |
                    static_cast<uint64_t>(i) << 16 | static_cast<uint64_t>(j);
      count += static_cast<size_t>(agrees);
    };
    if (grid) {
      ForEachNearPositionInGrid(probe_positions, x, y, tolerance, hit);
    } else {
      ForEachNearPosition(probe_positions, x, y, squared_tolerance, hit);
    }
  }
  // Closest first, ties by probe, then candidate index (the keys' order); the lists are
  // short, so an insertion sort beats a general one.
  for (size_t k = 1; k < count; ++k) {
    const uint64_t item = list[k];
    size_t slot = k;
    while (slot > 0 && item < list[slot - 1]) {
      list[slot] = list[slot - 1];
      --slot;
    }
    list[slot] = item;
  }
  scratch.probe_taken.assign(static_cast<size_t>(a.minutia_count), 0);
  scratch.candidate_taken.assign(static_cast<size_t>(b.minutia_count), 0);
  pairs.clear();
  for (size_t k = 0; k < count; ++k) {
    const int32_t i = static_cast<int32_t>(list[k] >> 16 & 0xFFFF);
    const int32_t j = static_cast<int32_t>(list[k] & 0xFFFF);
    if (scratch.probe_taken[i] || scratch.candidate_taken[j]) continue;
    scratch.probe_taken[i] = scratch.candidate_taken[j] = 1;
    pairs.emplace_back(i, j);
  }
}

Motion FitMotion(const PrintModel& probe, const PrintModel& candidate, const MinutiaPairs& pairs,
                 const Motion& fallback) {
  const int64_t n = static_cast<int64_t>(pairs.size());
  if (n < 3) return fallback;
  const Minutia* a = probe.features->minutiae;
  const Minutia* b = candidate.features->minutiae;
  // One pass: the sums of the coordinates and of their products. The sums about the rounded
  // centroids follow exactly from them (sum (b - cb)(a - ca) = sum ba - cb sum a - ca sum b +
  // n ca cb), all in 64 bits: coordinates below 2^16, at most 2^20 pairs.
  int64_t ax = 0, ay = 0, bx = 0, by = 0;
  int64_t dot_sum = 0, cross_sum = 0;  // sum of bx ax + by ay, and of bx ay - by ax
  for (const auto& [i, j] : pairs) {
    const int64_t pax = a[i].x, pay = a[i].y, qbx = b[j].x, qby = b[j].y;
    ax += pax;
    ay += pay;
    bx += qbx;
    by += qby;
    dot_sum += qbx * pax + qby * pay;
    cross_sum += qbx * pay - qby * pax;
  }
  const int64_t cax = DivRoundHalfAway(ax, n), cay = DivRoundHalfAway(ay, n);
  const int64_t cbx = DivRoundHalfAway(bx, n), cby = DivRoundHalfAway(by, n);
  int64_t dot = dot_sum - cbx * ax - cax * bx + n * cax * cbx - cby * ay - cay * by + n * cay * cby;
  int64_t cross =
      cross_sum - cbx * ay - cay * bx + n * cay * cbx + cby * ax + cax * by - n * cax * cby;
  // Scale down until the squares sum safely in 64 bits; the angle stays as it was.
  while (dot > (int64_t{1} << 30) || dot < -(int64_t{1} << 30) || cross > (int64_t{1} << 30) ||
         cross < -(int64_t{1} << 30)) {
    dot /= 2;
    cross /= 2;
  }
  const int64_t norm =
      static_cast<int64_t>(SquareRootFloor(static_cast<uint64_t>(dot * dot + cross * cross)));
  if (norm == 0) return fallback;
  Motion m;
  m.cos = DivRoundHalfAway(dot * kUnit, norm);
  m.sin = DivRoundHalfAway(cross * kUnit, norm);
  m.rotation = Direction(m.cos, m.sin);
  ShiftThrough(m, static_cast<int32_t>(cax), static_cast<int32_t>(cay), static_cast<int32_t>(cbx),
               static_cast<int32_t>(cby));
  return m;
}

Overlap CountOverlap(const PrintModel& probe, const PrintModel& candidate, const Motion& motion) {
  Overlap overlap;
  const FeaturesData& a = *probe.features;
  const FeaturesData& b = *candidate.features;
  for (int i = 0; i < a.minutia_count; ++i) {
    int32_t x, y;
    MoveToCandidate(motion, a.minutiae[i].x, a.minutiae[i].y, x, y);
    overlap.probe += candidate.foreground.Contains(x, y);
  }
  for (int j = 0; j < b.minutia_count; ++j) {
    int32_t x, y;
    MoveToProbe(motion, b.minutiae[j].x, b.minutiae[j].y, x, y);
    overlap.candidate += probe.foreground.Contains(x, y);
  }
  return overlap;
}

FlowAgreement CompareFlows(const PrintModel& probe, const PrintModel& candidate,
                           const Motion& motion) {
  FlowAgreement agreement;
  const FeaturesData& a = *probe.features;
  const FeaturesData& b = *candidate.features;
  if (b.orientation_width == 0 || b.orientation_height == 0) return agreement;
  int64_t sum = 0;
  const int turn = motion.rotation % kHalfTurn;
  // The probe block centres step by 16 units along a row; their places in the candidate's
  // frame step by (16 cos, -16 sin) / kUnit, so each row needs one motion and the blocks of
  // the row one addition each. Kept times kUnit: exact, and rounded as MoveToCandidate does.
  constexpr int kStep = 1 << kBlockShift;
  for (int row = 0; row < a.orientation_height; ++row) {
    const int64_t dy = static_cast<int64_t>((row << kBlockShift) + kBlockCentre) - motion.ty;
    const int64_t dx0 = static_cast<int64_t>(kBlockCentre) - motion.tx;
    int64_t x = motion.cos * dx0 + motion.sin * dy;  // times kUnit
    int64_t y = motion.cos * dy - motion.sin * dx0;
    const int64_t step_x = static_cast<int64_t>(motion.cos) * kStep;
    const int64_t step_y = -static_cast<int64_t>(motion.sin) * kStep;
    const uint8_t* own_row = a.orientations[row];
    for (int column = 0; column < a.orientation_width; ++column, x += step_x, y += step_y) {
      const uint8_t own = own_row[column];
      if (own >= kHalfTurn) continue;
      const int other = BlockOrientation(b, Unscale(x), Unscale(y));
      if (other == kNoAngle) continue;
      const int difference = Wrap(own - other - turn, kHalfTurn);
      // Orientations repeat after a half turn: twice the angle between them is a direction.
      sum += kCos10000[2 * difference];
      ++agreement.blocks;
    }
  }
  if (agreement.blocks > 0) agreement.mean = static_cast<int32_t>(sum / agreement.blocks);
  return agreement;
}

}  // namespace dactyra::accurate
