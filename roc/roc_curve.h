// The ROC curve from the pairs' similarities: false acceptance and false rejection rates for
// every matching threshold, and the error-rate figures the ROC report adds. A pair matches at
// threshold t when its similarity is greater than t.
#pragma once

#include <cstdint>
#include <vector>

#include "roc/roc_scores.h"

namespace dactyra {

struct RocPoint {
  int32_t threshold;
  double far;  // percent of impostor pairs that match
  double frr;  // percent of genuine pairs that do not
};

// The highest threshold a curve reaches.
constexpr int32_t kRocMaxThreshold = 1999;

// Points from threshold 0 up to the first that rejects every impostor pair, or up to
// kRocMaxThreshold; empty without pairs.
std::vector<RocPoint> BuildRocCurve(const RocScores& scores);

// As fractions (0.05 = 5 %), computed as `dactyra evaluate` computes them, so that both
// give the same figures for the same scores.
struct RocErrorRates {
  double equal_error_rate = 0;
  double frr_at_far_1_percent = 0;
  double frr_at_far_01_percent = 0;
  double frr_at_far_001_percent = 0;
};

RocErrorRates ComputeRocErrorRates(const RocScores& scores);

}  // namespace dactyra
