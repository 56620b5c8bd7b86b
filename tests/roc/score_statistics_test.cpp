// Error rates of a tiny score table worked out by hand.
#include "roc/score_statistics.h"

#include <gtest/gtest.h>

namespace dactyra {
namespace {

TEST(ScoreStatistics, RatesOfSmallTable) {
  // Genuine 10 20 30 40, impostor 0 0 5 15 25. At t = 16: FMR 1/5, FNMR 1/4 (the crossing);
  // nothing impostor is accepted from t = 26, where half the genuine pairs are rejected.
  const ScoreStatistics s({40, 10, 30, 20}, {15, 0, 25, 0, 5});
  EXPECT_EQ(s.GenuineCount(), 4u);
  EXPECT_EQ(s.ImpostorCount(), 5u);
  EXPECT_DOUBLE_EQ(s.FalseMatchRate(16), 0.2);
  EXPECT_DOUBLE_EQ(s.FalseNonMatchRate(16), 0.25);
  EXPECT_DOUBLE_EQ(s.EqualErrorRate(), 0.225);
  EXPECT_DOUBLE_EQ(s.FalseNonMatchRateAt(0.2), 0.25);
  EXPECT_DOUBLE_EQ(s.FalseNonMatchRateAt(0.01), 0.5);
  EXPECT_DOUBLE_EQ(s.FalseNonMatchRateAt(0), 0.5);
}

TEST(ScoreStatistics, SeparatedScoresHaveNoErrors) {
  const ScoreStatistics s({50, 60}, {0, 0, 10});
  EXPECT_DOUBLE_EQ(s.EqualErrorRate(), 0);
  EXPECT_DOUBLE_EQ(s.FalseNonMatchRateAt(0), 0);
}

}  // namespace
}  // namespace dactyra
