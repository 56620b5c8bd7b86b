// Verification and identification through the engine API on drawn prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

MatchDetails SmallDetails() {
  MatchDetails details{};
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  return details;
}

struct Speed {
  const char* name;
  int32_t value;
};

class MatcherTest : public ::testing::TestWithParam<Speed> {
 protected:
  void SetUp() override { context_.Set(DACTYRA_PARAM_MATCHING_SPEED, GetParam().value); }
  ScopedContext context_;
};

TEST_P(MatcherTest, RecordMatchesItselfUnmoved) {
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    const auto record = Record(DrawMinutiae(seed));
    MatchDetails details = SmallDetails();
    EXPECT_EQ(EngineVerify(record.data(), record.data(), &details, context_.get()), 0);
    EXPECT_GE(details.similarity, 48) << "seed " << seed;
    EXPECT_EQ(details.rotation, 0);
    EXPECT_EQ(details.dx, 0);
    EXPECT_EQ(details.dy, 0);
  }
}

TEST_P(MatcherTest, RotatedCopyIsTurnedBack) {
  const auto minutiae = DrawMinutiae(7);
  const auto probe = Record(minutiae);
  const auto rotated = Record(Rotate(minutiae, 40, 250, 290));
  MatchDetails details = SmallDetails();
  EXPECT_EQ(EngineVerify(probe.data(), rotated.data(), &details, context_.get()), 0);
  EXPECT_EQ(details.rotation, 200);
  EXPECT_GE(details.similarity, 48);

  // With at most 30 units of rotation allowed, 200 lies in the forbidden bins 31..209.
  context_.Set(DACTYRA_PARAM_MAXIMAL_ROTATION, 30);
  details = SmallDetails();
  EXPECT_EQ(EngineVerify(probe.data(), rotated.data(), &details, context_.get()), -1);
  EXPECT_NE(details.rotation, 200);
}

TEST_P(MatcherTest, IdentificationEqualsRepeatedVerification) {
  context_.Set(DACTYRA_PARAM_RAW_SIMILARITY, 1);
  context_.Set(DACTYRA_PARAM_MATCHING_THRESHOLD, 0);
  const auto base = DrawMinutiae(11);
  const auto probe = Record(base);
  std::vector<std::vector<uint8_t>> candidates;
  for (int k = 0; k < 12; ++k) {
    // Relatives of the probe (turned, partly replaced) and strangers.
    auto minutiae =
        k % 2 == 0 ? Rotate(base, 5 * k - 20, 200 + 10 * k, 300) : DrawMinutiae(100 + k);
    if (k % 4 == 0) {
      const auto other = DrawMinutiae(200 + k);
      for (int i = 0; i < 10; ++i) minutiae[i] = other[i];
    }
    candidates.push_back(Record(minutiae));
  }
  candidates.push_back(Record({}));

  auto identified = std::make_unique<MatchDetails[]>(candidates.size());
  std::vector<int32_t> identified_results;
  ASSERT_EQ(EngineIdentifyStart(probe.data(), context_.get()), 0);
  for (size_t k = 0; k < candidates.size(); ++k) {
    identified[k].size = DACTYRA_MATCH_DETAILS_FULL;
    identified_results.push_back(
        EngineIdentifyNext(candidates[k].data(), &identified[k], context_.get()));
  }
  ASSERT_EQ(EngineIdentifyEnd(context_.get()), 0);

  auto verified = std::make_unique<MatchDetails>();
  for (size_t k = 0; k < candidates.size(); ++k) {
    std::memset(verified.get(), 0x5A, sizeof(MatchDetails));
    verified->size = DACTYRA_MATCH_DETAILS_FULL;
    EXPECT_EQ(EngineVerify(probe.data(), candidates[k].data(), verified.get(), context_.get()),
              identified_results[k]);
    EXPECT_EQ(std::memcmp(verified.get(), &identified[k], sizeof(MatchDetails)), 0)
        << "candidate " << k;
  }
  EXPECT_GT(identified_results[0], 0);
  EXPECT_EQ(identified_results.back(), 0);  // no minutiae, no pairs
}

TEST_P(MatcherTest, StagesBelowThresholdReportZero) {
  // A similarity between 1 and threshold - 1 is never reported: every stage that falls short
  // ends the pass with 0.
  const auto probe = Record(DrawMinutiae(21));
  for (uint32_t seed = 30; seed < 50; ++seed) {
    const auto candidate = Record(DrawMinutiae(seed));
    MatchDetails details = SmallDetails();
    const int32_t result = EngineVerify(probe.data(), candidate.data(), &details, context_.get());
    EXPECT_TRUE(details.similarity == 0 || details.similarity >= 48) << details.similarity;
    EXPECT_EQ(result, details.similarity >= 48 ? 0 : -1);
  }
}

TEST_P(MatcherTest, SecondPassOfIdenticalPrintsChangesNothing) {
  const auto record = Record(DrawMinutiae(3));
  MatchDetails one = SmallDetails(), two = SmallDetails();
  EngineVerify(record.data(), record.data(), &one, context_.get());
  context_.Set(matching_param::kSecondPass, 1);
  EngineVerify(record.data(), record.data(), &two, context_.get());
  EXPECT_EQ(one.similarity, two.similarity);
}

TEST_P(MatcherTest, ScaleSearchFindsStretchedPrint) {
  auto minutiae = DrawMinutiae(5);
  const auto probe = Record(minutiae);
  for (Minutia& m : minutiae) {
    // Stretched by 120 % across: positions and the directions with them.
    const double angle = m.direction * 1.5 * M_PI / 180.0;
    m.x = m.x * 120 / 100;
    const double turned = std::atan2(std::sin(angle), 1.2 * std::cos(angle)) * 180.0 / M_PI / 1.5;
    m.direction = static_cast<uint8_t>((static_cast<int>(std::lround(turned)) + 240) % 240);
  }
  const auto stretched = Record(minutiae);
  MatchDetails plain = SmallDetails(), searched = SmallDetails();
  context_.Set(DACTYRA_PARAM_MATCHING_THRESHOLD, 0);
  EngineVerify(stretched.data(), probe.data(), &plain, context_.get());
  context_.Set(matching_param::kScaleSearch, 1);
  EngineVerify(stretched.data(), probe.data(), &searched, context_.get());
  EXPECT_GT(searched.similarity, plain.similarity);
}

TEST_P(MatcherTest, LimitedPairsRefineToTheSameAlignment) {
  // The refined peaks of the limited mode stay on an isolated rotation and translation.
  context_.Set(matching_param::kLimitedPairs, 1);
  const auto minutiae = DrawMinutiae(7);
  const auto probe = Record(minutiae);
  const struct {
    int units;
    int32_t rotation;
  } cases[] = {{0, 0}, {40, 200}, {-20, 20}};
  for (const auto& c : cases) {
    const auto turned = Record(Rotate(minutiae, c.units, 250, 290));
    MatchDetails details = SmallDetails();
    EngineVerify(probe.data(), turned.data(), &details, context_.get());
    EXPECT_EQ(details.rotation, c.rotation) << c.units;
    EXPECT_GE(details.similarity, 48) << c.units;
    if (c.units == 0) {
      EXPECT_EQ(details.dx, 0);
      EXPECT_EQ(details.dy, 0);
    }
  }
}

TEST_P(MatcherTest, ToleranceExtremesMatchWithinTheirBuffers) {
  // The angle tolerance reaches the candidate lists around a rel1 value: none at all (0, and
  // -1 in the limited mode, which narrows it by one: no angle agrees, so no match), or more
  // than the whole circle. Each is a result, not an error, keeps to the spans it lays out
  // (the sanitizers watch), and any tolerance above 0 still turns a copy back.
  const auto minutiae = DrawMinutiae(7);
  const auto probe = Record(minutiae);
  const auto turned = Record(Rotate(minutiae, 40, 250, 290));
  for (const int limited : {0, 1}) {
    for (const int angle : {0, 1, 300}) {
      context_.Set(matching_param::kLimitedPairs, limited);
      context_.Set(matching_param::kAngleTolerance, angle);
      MatchDetails details = SmallDetails();
      EXPECT_GE(EngineVerify(probe.data(), turned.data(), &details, context_.get()), -1)
          << "limited " << limited << ", angle tolerance " << angle;
      MatchDetails self = SmallDetails();
      EXPECT_GE(EngineVerify(probe.data(), probe.data(), &self, context_.get()), -1);
      if (angle > 0) {
        EXPECT_EQ(details.rotation, 200) << "limited " << limited << ", angle " << angle;
      } else if (limited == 1) {
        EXPECT_EQ(self.similarity, 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, MatcherTest,
                         ::testing::Values(Speed{"Low", DACTYRA_SPEED_LOW},
                                           Speed{"High", DACTYRA_SPEED_HIGH}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatcherErrors, StateSizeAndRecordErrors) {
  ScopedContext context;
  const auto record = Record(DrawMinutiae(1));
  std::vector<uint8_t> bad = record;
  bad[0] = 0x20;  // flags bits 5..7 must be clear
  MatchDetails details = SmallDetails();
  EngineContext* ctx = context.get();

  EXPECT_EQ(EngineIdentifyNext(record.data(), nullptr, ctx), DACTYRA_E_INVALID_MODE);
  EXPECT_EQ(EngineIdentifyEnd(ctx), DACTYRA_E_INVALID_MODE);
  EXPECT_EQ(EngineIdentifyStart(bad.data(), ctx), DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(EngineIdentifyNext(record.data(), nullptr, ctx), DACTYRA_E_INVALID_MODE);
  ASSERT_EQ(EngineIdentifyStart(record.data(), ctx), 0);
  EXPECT_EQ(EngineIdentifyStart(record.data(), ctx), DACTYRA_E_INVALID_MODE);
  EXPECT_EQ(EngineVerify(record.data(), record.data(), nullptr, ctx), DACTYRA_E_INVALID_MODE);
  EXPECT_EQ(EngineIdentifyNext(bad.data(), nullptr, ctx), DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(EngineIdentifyNext(nullptr, nullptr, ctx), DACTYRA_E_ARGUMENT_NULL);
  details.size = 24;
  EXPECT_EQ(EngineIdentifyNext(record.data(), &details, ctx), DACTYRA_E_INVALID_ARGUMENT);
  EXPECT_EQ(EngineIdentifyNext(record.data(), nullptr, ctx), 0);
  EXPECT_EQ(EngineIdentifyEnd(ctx), 0);

  EXPECT_EQ(EngineVerify(bad.data(), record.data(), nullptr, ctx), DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(EngineVerify(record.data(), bad.data(), nullptr, ctx), DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(EngineVerify(record.data(), record.data(), &details, ctx), DACTYRA_E_INVALID_ARGUMENT);
}

TEST(MatcherOrientations, FactorOfMissingAndDisjointGrids) {
  ScopedContext context;
  context.Set(DACTYRA_PARAM_RAW_SIMILARITY, 1);
  const auto minutiae = DrawMinutiae(9);
  std::vector<uint8_t> grid(20 * 24, 30);
  const auto with_grid = Record(minutiae, 255, 20, 24, grid.data());
  const auto without_grid = Record(minutiae);
  const int32_t plain = EngineVerify(with_grid.data(), without_grid.data(), nullptr, context.get());
  ASSERT_GT(plain, 0);

  context.Set(matching_param::kUseOrientations, 1);
  // A candidate without blocked orientations is not penalized.
  EXPECT_EQ(EngineVerify(with_grid.data(), without_grid.data(), nullptr, context.get()), plain);
  // Two grids without a common valid cell make the prints unrelated.
  std::vector<uint8_t> left(grid.size(), 255), right(grid.size(), 255);
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 20; ++c) (c < 4 ? left : right)[r * 20 + c] = 30;
  }
  const auto left_record = Record(minutiae, 255, 20, 24, left.data());
  const auto right_record = Record(minutiae, 255, 20, 24, right.data());
  EXPECT_EQ(EngineVerify(left_record.data(), right_record.data(), nullptr, context.get()), 0);
}

}  // namespace
}  // namespace dactyra::test
