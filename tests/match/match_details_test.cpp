// The three MatchDetails layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>

#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

static_assert(offsetof(MatchDetails, pair_count) == 20);
static_assert(offsetof(MatchDetails, probe_indices) == 24);
static_assert(offsetof(MatchDetails, candidate_indices) == 2072);
static_assert(offsetof(MatchDetails, pair_match_count) == 4120);
static_assert(offsetof(MatchDetails, pair_matches) == 4124);
static_assert(offsetof(MatchDetails, orientation_similarity) == 20124);
static_assert(offsetof(MatchDetails, g_difference) == 20128);
static_assert(sizeof(MatchDetails) == 20132);
static_assert(sizeof(PairMatchRecord) == 16);

class MatchDetailsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  ScopedContext context_;
};

TEST_P(MatchDetailsTest, SelfMatchFillsOnlyItsLayout) {
  const int32_t size = GetParam();
  auto minutiae = DrawMinutiae(4);
  const auto probe = Record(minutiae, 100);
  const auto candidate = Record(minutiae, 120);
  auto details = std::make_unique<MatchDetails>();
  std::memset(details.get(), 0xA5, sizeof(MatchDetails));
  details->size = size;
  ASSERT_EQ(EngineVerify(probe.data(), candidate.data(), details.get(), context_.get()), 0);
  EXPECT_GE(details->similarity, 48);

  // Nothing beyond the layout is touched.
  const auto* bytes = reinterpret_cast<const uint8_t*>(details.get());
  for (size_t k = static_cast<size_t>(size); k < sizeof(MatchDetails); ++k) {
    ASSERT_EQ(bytes[k], 0xA5) << "byte " << k;
  }
  if (size < DACTYRA_MATCH_DETAILS_PAIRS) return;

  // The same print: every matched minutia pairs with itself, each pair listed once.
  ASSERT_GT(details->pair_count, 10);
  std::set<int> probes;
  for (int k = 0; k < details->pair_count; ++k) {
    EXPECT_EQ(details->probe_indices[k], details->candidate_indices[k]);
    EXPECT_TRUE(probes.insert(details->probe_indices[k]).second);
  }
  if (size < DACTYRA_MATCH_DETAILS_FULL) return;

  ASSERT_GT(details->pair_match_count, 0);
  for (int k = 0; k < details->pair_match_count; ++k) {
    const PairMatchRecord& r = details->pair_matches[k];
    EXPECT_EQ(r.probe_first, r.candidate_first);
    EXPECT_EQ(r.probe_second, r.candidate_second);
    EXPECT_GT(r.score, 0);
    EXPECT_EQ(r.first_types_equal, 1);
    EXPECT_EQ(r.second_types_equal, 1);
    EXPECT_EQ(r.first_curvature_difference + r.second_curvature_difference, 0);
    EXPECT_EQ(r.first_quality_difference + r.second_quality_difference, 0);
  }
  EXPECT_EQ(details->orientation_similarity, 1000);  // neither has a grid
  EXPECT_EQ(details->g_difference, 20);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MatchDetailsTest,
                         ::testing::Values(DACTYRA_MATCH_DETAILS_SMALL, DACTYRA_MATCH_DETAILS_PAIRS,
                                           DACTYRA_MATCH_DETAILS_FULL));

}  // namespace
}  // namespace dactyra::test
