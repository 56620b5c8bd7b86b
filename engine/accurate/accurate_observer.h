// An optional observer of the accurate matcher: the prints' edges, the seeds, every alignment
// tried and the terms of the score, so that a tool can explain why two prints match or not.
// Matching without an observer does no extra work beyond one pointer test per stage.
#pragma once

#include <cstdint>
#include <vector>

#include "accurate/alignment.h"
#include "accurate/print_model.h"
#include "accurate/seeds.h"

namespace dactyra::accurate {

// One alignment tried from a seed.
struct AlignmentTrial {
  Seed seed;
  Motion motion;       // the fitted motion
  MinutiaPairs pairs;  // the minutiae that coincide under it
  Overlap overlap;
  int32_t rotation_weight;  // of 1024: the prior on the turn between two impressions
};

// The terms of the similarity.
struct ScoreTerms {
  int32_t minutiae;          // of 1000000: matched^2 / (probe overlap x candidate overlap)
  FlowAgreement flow;        // of the chosen alignment
  int32_t flow_factor;       // of 10000
  int32_t local;             // of 1000000: minutiae x flow factor x rotation weight
  int32_t local_similarity;  // the local score on the similarity scale
  int32_t standard;          // the standard matcher's similarity, or -1 when not run
  int32_t similarity;        // the result
};

class AccurateObserver {
 public:
  virtual ~AccurateObserver() = default;
  virtual void OnPrints(const PrintModel& probe, const PrintModel& candidate) {
    (void)probe;
    (void)candidate;
  }
  virtual void OnSeeds(const std::vector<Seed>& seeds) { (void)seeds; }
  virtual void OnAlignment(const AlignmentTrial& trial) { (void)trial; }
  // The alignment the score is taken from (an index into the trials), -1 for none.
  virtual void OnChosen(int index) { (void)index; }
  virtual void OnScore(const ScoreTerms& terms) { (void)terms; }
};

}  // namespace dactyra::accurate
