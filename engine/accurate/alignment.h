// One alignment of the candidate on the probe, from a seed to its evidence: the minutiae that
// coincide once the candidate is moved, the motion fitted to them, how many minutiae of each
// print lie where the other print has ridges, and how well the two ridge flows agree there.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "motion.h"
#include "print_model.h"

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
  struct Candidate {
    int32_t squared_distance;
    int32_t probe, candidate;
  };
  std::vector<Candidate> candidates;
  std::vector<uint8_t> probe_taken, candidate_taken;
};

// Pairs the candidate's minutiae, moved by motion, with the probe's: each probe minutia with at
// most one candidate minutia, closest first (ties by probe, then candidate index).
void PairMinutiae(const PrintModel& probe, const MinutiaGrid& probe_grid,
                  const PrintModel& candidate, const Motion& motion, int32_t tolerance,
                  PairingScratch& scratch, MinutiaPairs& pairs);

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

}  // namespace dactyra::accurate
