// Error rates of a matcher from genuine and impostor similarity scores: the equal error rate
// and the false non-match rate at a given false match rate. A pair is accepted when its
// score reaches the threshold. Independent of the engine, so that ROC code can share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace dactyra {

// How many genuine and how many impostor scores one score value has.
struct ScoreCount {
  int32_t score;
  int64_t genuine;
  int64_t impostor;
};

class ScoreStatistics {
 public:
  ScoreStatistics(std::vector<int32_t> genuine, std::vector<int32_t> impostor)
      : ScoreStatistics(CountScores(std::move(genuine), std::move(impostor))) {}

  // The counts of every score that occurs, in ascending order of score.
  explicit ScoreStatistics(const std::vector<ScoreCount>& counts) {
    genuine_below_.push_back(0);
    for (const ScoreCount& count : counts) {
      scores_.push_back(count.score);
      genuine_below_.push_back(genuine_below_.back() + count.genuine);
      impostor_count_ += count.impostor;
    }
    genuine_count_ = genuine_below_.back();
    impostor_from_.assign(scores_.size() + 1, 0);
    for (size_t i = scores_.size(); i-- > 0;) {
      impostor_from_[i] = impostor_from_[i + 1] + counts[i].impostor;
    }
    thresholds_.assign(scores_.begin(), scores_.end());
    // One threshold above every score, where nothing is accepted.
    thresholds_.push_back(thresholds_.empty() ? 0 : thresholds_.back() + 1);
  }

  size_t GenuineCount() const { return static_cast<size_t>(genuine_count_); }
  size_t ImpostorCount() const { return static_cast<size_t>(impostor_count_); }

  // Impostor scores at or above t, as a fraction (0 without impostors).
  double FalseMatchRate(int64_t t) const {
    if (impostor_count_ == 0) return 0;
    return static_cast<double>(impostor_from_[FirstAtOrAbove(t)]) /
           static_cast<double>(impostor_count_);
  }

  // Genuine scores below t, as a fraction (0 without genuine scores).
  double FalseNonMatchRate(int64_t t) const {
    if (genuine_count_ == 0) return 0;
    return static_cast<double>(genuine_below_[FirstAtOrAbove(t)]) /
           static_cast<double>(genuine_count_);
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
  static std::vector<ScoreCount> CountScores(std::vector<int32_t> genuine,
                                             std::vector<int32_t> impostor) {
    std::sort(genuine.begin(), genuine.end());
    std::sort(impostor.begin(), impostor.end());
    std::vector<ScoreCount> counts;
    auto g = genuine.begin();
    auto i = impostor.begin();
    while (g != genuine.end() || i != impostor.end()) {
      const int32_t score = i == impostor.end() || (g != genuine.end() && *g < *i) ? *g : *i;
      ScoreCount count{score, 0, 0};
      for (; g != genuine.end() && *g == score; ++g) ++count.genuine;
      for (; i != impostor.end() && *i == score; ++i) ++count.impostor;
      counts.push_back(count);
    }
    return counts;
  }

  // The index of the first score at or above t (the count of scores below it).
  size_t FirstAtOrAbove(int64_t t) const {
    return static_cast<size_t>(std::lower_bound(scores_.begin(), scores_.end(), t) -
                               scores_.begin());
  }

  std::vector<int32_t> scores_;         // every score that occurs, ascending
  std::vector<int64_t> genuine_below_;  // [i]: genuine scores below scores_[i]
  std::vector<int64_t> impostor_from_;  // [i]: impostor scores at or above scores_[i]
  int64_t genuine_count_ = 0;
  int64_t impostor_count_ = 0;
  std::vector<int64_t> thresholds_;
};

}  // namespace dactyra
