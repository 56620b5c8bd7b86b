#include "app/roc_curve.h"

#include <algorithm>

#include "app/score_statistics.h"

namespace dactyra {
namespace {

void SplitSimilarities(const std::vector<RocPair>& pairs, std::vector<int32_t>& genuine,
                       std::vector<int32_t>& impostor) {
  for (const RocPair& pair : pairs) {
    (pair.genuine ? genuine : impostor).push_back(pair.similarity);
  }
}

}  // namespace

std::vector<RocPoint> BuildRocCurve(const std::vector<RocPair>& pairs) {
  std::vector<RocPoint> points;
  if (pairs.empty()) return points;
  std::vector<int32_t> genuine, impostor;
  SplitSimilarities(pairs, genuine, impostor);
  // Sorted once, each threshold's counts are two binary searches instead of a pass over
  // millions of pairs.
  std::sort(genuine.begin(), genuine.end());
  std::sort(impostor.begin(), impostor.end());
  const double g = static_cast<double>(genuine.size());
  const double i = static_cast<double>(impostor.size());
  for (int32_t t = 0; t <= kRocMaxThreshold; ++t) {
    const auto rejected = std::upper_bound(genuine.begin(), genuine.end(), t) - genuine.begin();
    const auto accepted = impostor.end() - std::upper_bound(impostor.begin(), impostor.end(), t);
    const double far = impostor.empty() ? 0 : static_cast<double>(accepted) * 100 / i;
    const double frr = genuine.empty() ? 0 : static_cast<double>(rejected) * 100 / g;
    points.push_back(RocPoint{t, far, frr});
    if (accepted == 0) break;
  }
  return points;
}

RocErrorRates ComputeRocErrorRates(const std::vector<RocPair>& pairs) {
  std::vector<int32_t> genuine, impostor;
  SplitSimilarities(pairs, genuine, impostor);
  const ScoreStatistics statistics(std::move(genuine), std::move(impostor));
  RocErrorRates rates;
  rates.equal_error_rate = statistics.EqualErrorRate();
  rates.frr_at_far_1_percent = statistics.FalseNonMatchRateAt(0.01);
  rates.frr_at_far_01_percent = statistics.FalseNonMatchRateAt(0.001);
  rates.frr_at_far_001_percent = statistics.FalseNonMatchRateAt(0.0001);
  return rates;
}

}  // namespace dactyra
