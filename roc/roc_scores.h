// How many genuine and how many impostor pairs of a ROC calculation scored each similarity:
// all that the curve, its error rates and the report need of the pairs. The pairs of mode
// Full grow with the square of the records (200 million at 20,000); these counts do not
// grow with them at all.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "roc/score_statistics.h"

namespace dactyra {

class RocScores {
 public:
  void Add(bool genuine, int32_t similarity);
  void Clear();

  int64_t GenuineCount() const { return genuine_; }
  int64_t ImpostorCount() const { return impostor_; }
  int64_t Count() const { return genuine_ + impostor_; }
  bool Empty() const { return Count() == 0; }

  // The similarities that occur, in ascending order, each with its two counts.
  std::vector<ScoreCount> Counts() const;

 private:
  // Similarities 0 .. kCountedDirectly - 1 (every one the curve draws and most others) are
  // counted in arrays; any other in the map.
  static constexpr int32_t kCountedDirectly = 4096;
  std::vector<int64_t> genuine_direct_;
  std::vector<int64_t> impostor_direct_;
  std::map<int32_t, ScoreCount> others_;
  int64_t genuine_ = 0;
  int64_t impostor_ = 0;
};

}  // namespace dactyra
