#include "roc/roc_curve.h"

#include "roc/score_statistics.h"

namespace dactyra {

std::vector<RocPoint> BuildRocCurve(const RocScores& scores) {
  std::vector<RocPoint> points;
  if (scores.Empty()) return points;
  const std::vector<ScoreCount> counts = scores.Counts();
  const double g = static_cast<double>(scores.GenuineCount());
  const double i = static_cast<double>(scores.ImpostorCount());
  // Walked once in step with the thresholds: below each threshold lie the genuine pairs it
  // rejects; above it the impostor pairs it accepts.
  size_t next = 0;
  int64_t rejected = 0;
  int64_t accepted = scores.ImpostorCount();
  for (int32_t t = 0; t <= kRocMaxThreshold; ++t) {
    for (; next < counts.size() && counts[next].score <= t; ++next) {
      rejected += counts[next].genuine;
      accepted -= counts[next].impostor;
    }
    const double far = scores.ImpostorCount() == 0 ? 0 : static_cast<double>(accepted) * 100 / i;
    const double frr = scores.GenuineCount() == 0 ? 0 : static_cast<double>(rejected) * 100 / g;
    points.push_back(RocPoint{t, far, frr});
    if (accepted == 0) break;
  }
  return points;
}

RocErrorRates ComputeRocErrorRates(const RocScores& scores) {
  const ScoreStatistics statistics(scores.Counts());
  RocErrorRates rates;
  rates.equal_error_rate = statistics.EqualErrorRate();
  rates.frr_at_far_1_percent = statistics.FalseNonMatchRateAt(0.01);
  rates.frr_at_far_01_percent = statistics.FalseNonMatchRateAt(0.001);
  rates.frr_at_far_001_percent = statistics.FalseNonMatchRateAt(0.0001);
  return rates;
}

}  // namespace dactyra
