#include "roc/roc_scores.h"

namespace dactyra {

void RocScores::Add(bool genuine, int32_t similarity) {
  (genuine ? genuine_ : impostor_) += 1;
  if (similarity >= 0 && similarity < kCountedDirectly) {
    if (genuine_direct_.empty()) {
      genuine_direct_.assign(kCountedDirectly, 0);
      impostor_direct_.assign(kCountedDirectly, 0);
    }
    (genuine ? genuine_direct_ : impostor_direct_)[static_cast<size_t>(similarity)] += 1;
    return;
  }
  ScoreCount& count = others_.emplace(similarity, ScoreCount{similarity, 0, 0}).first->second;
  (genuine ? count.genuine : count.impostor) += 1;
}

void RocScores::Clear() {
  genuine_direct_.clear();
  impostor_direct_.clear();
  others_.clear();
  genuine_ = 0;
  impostor_ = 0;
}

std::vector<ScoreCount> RocScores::Counts() const {
  std::vector<ScoreCount> counts;
  auto other = others_.begin();
  for (; other != others_.end() && other->first < 0; ++other) counts.push_back(other->second);
  for (size_t s = 0; s < genuine_direct_.size(); ++s) {
    if (genuine_direct_[s] != 0 || impostor_direct_[s] != 0) {
      counts.push_back(
          ScoreCount{static_cast<int32_t>(s), genuine_direct_[s], impostor_direct_[s]});
    }
  }
  for (; other != others_.end(); ++other) counts.push_back(other->second);
  return counts;
}

}  // namespace dactyra
