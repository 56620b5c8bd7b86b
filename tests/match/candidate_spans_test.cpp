// The candidate's rel1 runs and the search of a run for entries near a probe pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "match/candidate_spans.h"

namespace dactyra {
namespace {

// A table whose list r holds `per_list` entries with rel2 = r and ascending lengths.
PairTable TableWithLists(int per_list) {
  PairTable table;
  for (int r = 0; r < kRel1Lists; ++r) {
    table.list_start[r] = static_cast<int32_t>(table.entries.size());
    for (int k = 0; k < per_list; ++k) {
      table.entries.push_back({static_cast<int16_t>(20 + k), static_cast<int16_t>(r),
                               static_cast<int32_t>(table.pairs.size())});
      table.pairs.push_back({20 + k, 0, 1, 0, r, r});
    }
  }
  table.list_start[kRel1Lists] = static_cast<int32_t>(table.entries.size());
  return table;
}

TEST(CandidateSpansTest, RunAroundAListHoldsTheListsWithinReachInCircularOrder) {
  const PairTable table = TableWithLists(2);
  CandidateSpans spans;
  BuildCandidateSpans(table, 3, spans);
  for (int r : {0, 1, 100, 238, 239}) {
    // Each entry's rel2 is its list's rel1, and its offset in the run that of its list.
    std::vector<int> rel1s, offsets;
    for (int32_t k = spans.RunBegin(r); k < spans.RunEnd(r); ++k) {
      rel1s.push_back(spans.Rel2(k));
      offsets.push_back(spans.RunOffset(k, spans.Rel2(k), r) - 3);
    }
    std::vector<int> expected_rel1s, expected_offsets;
    for (int d = -3; d <= 3; ++d) {
      expected_rel1s.insert(expected_rel1s.end(), 2, (r + d + 240) % 240);
      expected_offsets.insert(expected_offsets.end(), 2, d);
    }
    EXPECT_EQ(rel1s, expected_rel1s) << "list " << r;
    EXPECT_EQ(offsets, expected_offsets) << "list " << r;
  }
}

TEST(CandidateSpansTest, ReachBeyondTheCircleRepeatsLists) {
  const PairTable table = TableWithLists(1);
  CandidateSpans spans;
  for (int reach : {130, 240, 250}) {
    BuildCandidateSpans(table, reach, spans);
    const int32_t begin = spans.RunBegin(5);
    ASSERT_EQ(spans.RunEnd(5) - begin, 2 * reach + 1) << reach;
    for (int d = 0; d <= 2 * reach; ++d) {
      ASSERT_EQ(spans.Rel2(begin + d), ((5 - reach + d) % 240 + 240) % 240) << reach;
      ASSERT_EQ(spans.RunOffset(begin + d, spans.Rel2(begin + d), 5), d) << reach;
    }
  }
}

// Every entry the search returns, and only those, is within both tolerances, whatever the
// run's alignment, for the vector search and the portable one.
TEST(CandidateSpansTest, SearchFindsExactlyTheEntriesWithinTolerance) {
  std::mt19937 random(17);
  PairTable table;
  for (int r = 0; r < kRel1Lists; ++r) {
    table.list_start[r] = static_cast<int32_t>(table.entries.size());
    const int count = static_cast<int>(random() % 5);
    for (int k = 0; k < count; ++k) {
      const int length = static_cast<int>(1 + 2 * (random() % 128));
      const int rel2 = static_cast<int>(random() % 240);
      table.entries.push_back({static_cast<int16_t>(length), static_cast<int16_t>(rel2),
                               static_cast<int32_t>(table.pairs.size())});
      table.pairs.push_back({length, 0, 1, 0, r, rel2});
    }
  }
  table.list_start[kRel1Lists] = static_cast<int32_t>(table.entries.size());
  CandidateSpans spans;
  BuildCandidateSpans(table, 8, spans);
  struct Tolerance {
    int length_gap;
    int angle_gap;
  };
  const Tolerance tolerances[] = {{12, 8}, {0, 0}, {-1, 5}, {5, -1}, {300, 200}, {255, 120}};
  // Runs end at the last entry at most; the padding after it is only read. The vector search
  // writes a block past its last hit.
  const size_t total = static_cast<size_t>(spans.list_start.back());
  std::vector<int32_t> hits(total + CandidateSpans::kPadding), portable(total);
  for (const Tolerance& tolerance : tolerances) {
    for (int trial = 0; trial < 300; ++trial) {
      const int32_t begin = static_cast<int32_t>(random() % total);
      const int32_t end = begin + static_cast<int32_t>(random() % (total - begin + 1));
      const int length = static_cast<int>(random() % 256);
      const int rel2 = trial % 3 == 0 ? (trial % 2 == 0 ? 0 : 239) : random() % 240;
      std::vector<int32_t> expected;
      for (int32_t k = begin; k < end; ++k) {
        const int angle = std::abs(spans.Rel2(k) - rel2);
        if (std::abs(spans.Length(k) - length) <= tolerance.length_gap &&
            std::min(angle, 240 - angle) <= tolerance.angle_gap) {
          expected.push_back(k);
        }
      }
      const int32_t found = FindSpanHits(spans, begin, end, length, rel2, tolerance.length_gap,
                                         tolerance.angle_gap, hits.data());
      const int32_t found_portable =
          FindSpanHitsPortable(spans, begin, end, length, rel2, tolerance.length_gap,
                               tolerance.angle_gap, portable.data());
      EXPECT_EQ(std::vector<int32_t>(hits.begin(), hits.begin() + found), expected);
      const int32_t found_again = SpanSearch(tolerance.length_gap, tolerance.angle_gap)
                                      .Find(spans, begin, end, length, rel2, hits.data());
      EXPECT_EQ(std::vector<int32_t>(hits.begin(), hits.begin() + found_again), expected);
      std::vector<int32_t> tags(hits.size(), -1);
      const int32_t found_tagged =
          SpanSearch(tolerance.length_gap, tolerance.angle_gap)
              .FindTagged(spans, begin, end, length, rel2, trial, hits.data(), tags.data());
      EXPECT_EQ(std::vector<int32_t>(hits.begin(), hits.begin() + found_tagged), expected);
      EXPECT_EQ(std::vector<int32_t>(tags.begin(), tags.begin() + found_tagged),
                std::vector<int32_t>(expected.size(), trial));
      EXPECT_EQ(std::vector<int32_t>(portable.begin(), portable.begin() + found_portable),
                expected);
    }
  }
}

}  // namespace
}  // namespace dactyra
