// One alignment of the candidate on the probe, from a seed to its evidence: the minutiae that
// coincide once the candidate is moved, the motion fitted to them, how many minutiae of each
// print lie where the other print has ridges, and how well the two ridge flows agree there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "accurate/motion.h"
#include "accurate/print_model.h"
#include "common/vector_switch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dactyra::accurate {

// Minutiae coincide when they lie within the position tolerance of each other (feature units;
// the first pairing, from a single seed, allows more), point within kDirectionTolerance
// direction units (28.5 degrees) of each other and, where both records carry them, differ by
// at most kCurvatureTolerance in curvature and kQualityTolerance in quality.
constexpr int32_t kSeedPositionTolerance = 14;
constexpr int32_t kPositionTolerance = 12;
constexpr int kDirectionTolerance = 19;
constexpr int kCurvatureTolerance = 20;
constexpr int kQualityTolerance = 25;
// Fits per seed: pair, fit, pair again.
constexpr int kFits = 1;

// Matched minutiae: (probe index, candidate index).
using MinutiaPairs = std::vector<std::pair<int32_t, int32_t>>;

// Scratch lists of the pairing, kept by the workspace.
struct PairingScratch {
  // The near pairs, each one key that orders as the pairing takes them: the squared distance
  // above the probe's index above the candidate's (16 bits each).
  std::vector<uint64_t> candidates;
  std::vector<uint8_t> probe_taken, candidate_taken;
  std::vector<int32_t> moved_x, moved_y;  // the candidate's minutiae moved
};

// Moves the candidate's minutiae by motion (MoveToProbe) into moved_x and moved_y, four at a
// time with vector instructions where the engine uses them and the positions fit, else one at
// a time; both give the same places.
void MoveMinutiae(const PrintModel& candidate, const Motion& motion, PairingScratch& scratch);
void MoveMinutiaePortable(const PrintModel& candidate, const Motion& motion,
                          PairingScratch& scratch);

// Pairs the candidate's minutiae, moved by motion, with the probe's (whose positions are
// probe_positions): each probe minutia with at most one candidate minutia, closest first
// (ties by probe, then candidate index).
void PairMinutiae(const PrintModel& probe, const PositionBlocks& probe_positions,
                  const PrintModel& candidate, const Motion& motion, int32_t tolerance,
                  PairingScratch& scratch, MinutiaPairs& pairs);

// Calls hit(index) for each probe minutia within tolerance (its square: squared_tolerance)
// of (x, y), in index order: with vector instructions where the engine uses them, else one
// minutia at a time; both find the same.
template <typename Hit>
void ForEachNearPosition(const PositionBlocks& positions, int32_t x, int32_t y,
                         int32_t squared_tolerance, Hit hit);
template <typename Hit>
void ForEachNearPositionPortable(const PositionBlocks& positions, int32_t x, int32_t y,
                                 int32_t squared_tolerance, Hit hit);

// The rigid motion that carries the candidate minutiae of pairs closest onto their probe
// minutiae (least squares); fallback when fewer than three pairs fix it.
Motion FitMotion(const PrintModel& probe, const PrintModel& candidate, const MinutiaPairs& pairs,
                 const Motion& fallback);

// The minutiae of each print that lie in the other's foreground once aligned.
struct Overlap {
  int32_t probe = 0;      // probe minutiae inside the moved candidate's foreground
  int32_t candidate = 0;  // candidate minutiae inside the probe's foreground
};
Overlap CountOverlap(const PrintModel& probe, const PrintModel& candidate, const Motion& motion);

// Agreement of the two ridge flows: the mean over the probe's foreground blocks that fall on
// the candidate's foreground of cos(2 x the angle between their orientations), times 10000
// (10000: parallel everywhere; 0: no relation; negative: crossing), and the number of blocks
// compared. Both records need blocked orientations; otherwise blocks is 0.
struct FlowAgreement {
  int32_t mean = 0;
  int32_t blocks = 0;
};
FlowAgreement CompareFlows(const PrintModel& probe, const PrintModel& candidate,
                           const Motion& motion);

template <typename Hit>
void ForEachNearPositionPortable(const PositionBlocks& positions, int32_t x, int32_t y,
                                 int32_t squared_tolerance, Hit hit) {
  x = std::min(std::max(x, -PositionBlocks::kClamp), PositionBlocks::kClamp);
  y = std::min(std::max(y, -PositionBlocks::kClamp), PositionBlocks::kClamp);
  for (int32_t i = 0; i < positions.count; ++i) {
    const int32_t dx = positions.xy[2 * static_cast<size_t>(i)] - x;
    const int32_t dy = positions.xy[2 * static_cast<size_t>(i) + 1] - y;
    if (dx * dx + dy * dy <= squared_tolerance) hit(i);
  }
}

// As ForEachNearPosition, through the grid of positions (which must be built) and a
// tolerance up to PositionBlocks::kGridReach: the minutiae of the cells it reaches, tested.
template <typename Hit>
void ForEachNearPositionInGrid(const PositionBlocks& positions, int32_t x, int32_t y,
                               int32_t tolerance, Hit hit) {
  // A point the grid holds lies near the print, so the differences below are small; beyond
  // the grid no minutia is near.
  const int32_t squared_tolerance = tolerance * tolerance;
  for (uint64_t near = positions.NearCells(x, y); near != 0; near &= near - 1) {
    const int32_t i = __builtin_ctzll(near);
    const int32_t dx = positions.xy[2 * static_cast<size_t>(i)] - x;
    const int32_t dy = positions.xy[2 * static_cast<size_t>(i) + 1] - y;
    if (dx * dx + dy * dy <= squared_tolerance) hit(i);
  }
}

template <typename Hit>
void ForEachNearPosition(const PositionBlocks& positions, int32_t x, int32_t y,
                         int32_t squared_tolerance, Hit hit) {
#if defined(__SSE2__)
  if (VectorInstructionsOn()) {
    x = std::min(std::max(x, -PositionBlocks::kClamp), PositionBlocks::kClamp);
    y = std::min(std::max(y, -PositionBlocks::kClamp), PositionBlocks::kClamp);
    // Differences below 2^15 in 16 bits; each lane pair's dx^2 + dy^2 in one multiply-add.
    const __m128i point = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(y) << 16) |
                                                              (static_cast<uint32_t>(x) & 0xFFFF)));
    const __m128i limit = _mm_set1_epi32(squared_tolerance + 1);
    const int16_t* xy = positions.xy.data();
    auto near = [&](size_t block) {
      const __m128i d =
          _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xy + block)), point);
      const __m128i squared = _mm_madd_epi16(d, d);
      return _mm_cmplt_epi32(squared, limit);
    };
    // Most moved minutiae land near no probe minutia: one test for all blocks first, and the
    // blocks looked at one by one only when something is near.
    __m128i any = _mm_setzero_si128();
    for (size_t block = 0; block < positions.xy.size(); block += 8) {
      any = _mm_or_si128(any, near(block));
    }
    if (_mm_movemask_epi8(any) == 0) return;
    for (size_t block = 0; block < positions.xy.size(); block += 8) {
      int mask = _mm_movemask_ps(_mm_castsi128_ps(near(block)));
      while (mask != 0) {
        hit(static_cast<int32_t>(block / 2) + __builtin_ctz(static_cast<unsigned>(mask)));
        mask &= mask - 1;
      }
    }
    return;
  }
#endif
  ForEachNearPositionPortable(positions, x, y, squared_tolerance, hit);
}

}  // namespace dactyra::accurate
