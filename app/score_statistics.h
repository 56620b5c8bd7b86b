// Error rates of a matcher from genuine and impostor similarity scores: the equal error rate
// and the false non-match rate at a given false match rate. A pair is accepted when its
// score reaches the threshold. Independent of the engine, so that ROC code can share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace dactyra {

class ScoreStatistics {
 public:
  ScoreStatistics(std::vector<int32_t> genuine, std::vector<int32_t> impostor)
      : genuine_(std::move(genuine)), impostor_(std::move(impostor)) {
    std::sort(genuine_.begin(), genuine_.end());
    std::sort(impostor_.begin(), impostor_.end());
    thresholds_.assign(genuine_.begin(), genuine_.end());
    thresholds_.insert(thresholds_.end(), impostor_.begin(), impostor_.end());
    std::sort(thresholds_.begin(), thresholds_.end());
    thresholds_.erase(std::unique(thresholds_.begin(), thresholds_.end()), thresholds_.end());
    // One threshold above every score, where nothing is accepted.
    thresholds_.push_back(thresholds_.empty() ? 0 : thresholds_.back() + 1);
  }

  size_t GenuineCount() const { return genuine_.size(); }
  size_t ImpostorCount() const { return impostor_.size(); }

  // Impostor scores at or above t, as a fraction (0 without impostors).
  double FalseMatchRate(int64_t t) const {
    if (impostor_.empty()) return 0;
    const auto at = std::lower_bound(impostor_.begin(), impostor_.end(), t);
    return static_cast<double>(impostor_.end() - at) / impostor_.size();
  }

  // Genuine scores below t, as a fraction (0 without genuine scores).
  double FalseNonMatchRate(int64_t t) const {
    if (genuine_.empty()) return 0;
    const auto at = std::lower_bound(genuine_.begin(), genuine_.end(), t);
    return static_cast<double>(at - genuine_.begin()) / genuine_.size();
  }

  // The equal error rate as in the FVC reports: where the two rates cross, the midpoint of the
  // interval between them at the better of the two thresholds that bracket the crossing.
  double EqualErrorRate() const {
    int64_t t1 = thresholds_.front(), t2 = thresholds_.back();
    for (int64_t t : thresholds_) {
      if (FalseNonMatchRate(t) <= FalseMatchRate(t)) t1 = t;
    }
    for (auto it = thresholds_.rbegin(); it != thresholds_.rend(); ++it) {
      if (FalseNonMatchRate(*it) >= FalseMatchRate(*it)) t2 = *it;
    }
    const double fmr1 = FalseMatchRate(t1), fnmr1 = FalseNonMatchRate(t1);
    const double fmr2 = FalseMatchRate(t2), fnmr2 = FalseNonMatchRate(t2);
    if (fmr1 + fnmr1 <= fmr2 + fnmr2) return (fnmr1 + fmr1) / 2;
    return (fmr2 + fnmr2) / 2;
  }

  // The lowest false non-match rate of a threshold whose false match rate is at most limit.
  double FalseNonMatchRateAt(double fmr_limit) const {
    for (int64_t t : thresholds_) {
      if (FalseMatchRate(t) <= fmr_limit) return FalseNonMatchRate(t);
    }
    return 1;
  }

 private:
  std::vector<int32_t> genuine_;
  std::vector<int32_t> impostor_;
  std::vector<int64_t> thresholds_;
};

}  // namespace dactyra
