#include "roc/roc_curve.h"

#include <gtest/gtest.h>

#include <vector>

namespace dactyra {
namespace {

RocScores Pairs(const std::vector<int32_t>& genuine, const std::vector<int32_t>& impostor) {
  RocScores scores;
  for (int32_t s : genuine) scores.Add(true, s);
  for (int32_t s : impostor) scores.Add(false, s);
  return scores;
}

struct Point {
  int32_t threshold;
  double far, frr;
};

void ExpectCurve(const std::vector<RocPoint>& curve, const std::vector<Point>& expected) {
  ASSERT_EQ(curve.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(curve[i].threshold, expected[i].threshold);
    EXPECT_DOUBLE_EQ(curve[i].far, expected[i].far) << "threshold " << curve[i].threshold;
    EXPECT_DOUBLE_EQ(curve[i].frr, expected[i].frr) << "threshold " << curve[i].threshold;
  }
}

TEST(RocCurveTest, PairsMatchAboveTheThreshold) {
  // Genuine 10, impostor 5: thresholds 0..4 accept the impostor, 5 rejects it and ends.
  ExpectCurve(BuildRocCurve(Pairs({10}, {5})),
              {{0, 100, 0}, {1, 100, 0}, {2, 100, 0}, {3, 100, 0}, {4, 100, 0}, {5, 0, 0}});
  // Overlapping scores: the genuine 2 is rejected from threshold 2 on.
  ExpectCurve(BuildRocCurve(Pairs({2, 4}, {1, 3, 3, 0})),
              {{0, 75, 0}, {1, 50, 0}, {2, 50, 50}, {3, 0, 50}});
}

TEST(RocCurveTest, MissingKindsGiveZeroRates) {
  EXPECT_TRUE(BuildRocCurve(RocScores()).empty());
  // No impostor pair: every FAR is 0 and the curve is the single point of threshold 0.
  ExpectCurve(BuildRocCurve(Pairs({0, 7}, {})), {{0, 0, 50}});
  // No genuine pair: every FRR is 0.
  ExpectCurve(BuildRocCurve(Pairs({}, {1, 2})), {{0, 100, 0}, {1, 50, 0}, {2, 0, 0}});
}

TEST(RocCurveTest, EndsAtTheHighestThreshold) {
  const std::vector<RocPoint> curve = BuildRocCurve(Pairs({3000}, {2500}));
  ASSERT_EQ(curve.size(), static_cast<size_t>(kRocMaxThreshold + 1));
  EXPECT_EQ(curve.back().threshold, kRocMaxThreshold);
  EXPECT_DOUBLE_EQ(curve.back().far, 100);
  EXPECT_DOUBLE_EQ(curve.back().frr, 0);
}

TEST(RocCurveTest, ErrorRatesOfSeparatedAndOverlappingScores) {
  const RocErrorRates separated = ComputeRocErrorRates(Pairs({50, 60}, {1, 2, 3}));
  EXPECT_DOUBLE_EQ(separated.equal_error_rate, 0);
  EXPECT_DOUBLE_EQ(separated.frr_at_far_001_percent, 0);
  // One genuine score among the impostors: half the genuine pairs are lost at any FAR
  // below a third.
  const RocErrorRates mixed = ComputeRocErrorRates(Pairs({2, 60}, {1, 3, 5}));
  EXPECT_DOUBLE_EQ(mixed.frr_at_far_1_percent, 0.5);
  EXPECT_GT(mixed.equal_error_rate, 0);
}

}  // namespace
}  // namespace dactyra
