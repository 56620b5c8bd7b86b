// The accurate matcher's parts: when two edges agree, the vector code of the edge agreements
// and of the position search against their portable twins, the foreground of a record with
// and without blocked orientations, and the motion fitted to paired minutiae.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accurate/alignment.h"
#include "accurate/motion.h"
#include "accurate/print_model.h"
#include "accurate/seeds.h"
#include "common/vector_switch.h"
#include "tests/match/match_test_prints.h"

namespace dactyra::accurate {
namespace {

// A print of these minutiae alone.
std::unique_ptr<FeaturesData> FeaturesOf(const std::vector<Minutia>& minutiae) {
  auto features = std::make_unique<FeaturesData>();
  features->minutia_count = static_cast<int32_t>(minutiae.size());
  std::copy(minutiae.begin(), minutiae.end(), features->minutiae);
  return features;
}

Edge MakeEdge(int length, int bearing, int turn) {
  return {0, 1, length, bearing, turn};
}

TEST(EdgeAgreement, WithinTheTolerancesOnly) {
  // Length tolerance 6 + L / 20 (10 at length 80), angles 10 units, on the circle.
  struct Case {
    const char* what;
    Edge candidate;
    bool agrees;
  } const cases[] = {
      {"the same edge", MakeEdge(80, 30, 200), true},
      {"length off by the tolerance", MakeEdge(90, 30, 200), true},
      {"length off by one more", MakeEdge(91, 30, 200), false},
      {"bearing off by the tolerance", MakeEdge(80, 40, 200), true},
      {"bearing off by one more", MakeEdge(80, 41, 200), false},
      {"turn across zero: 200 against 190", MakeEdge(80, 30, 190), true},
      {"turn off by one more", MakeEdge(80, 30, 189), false},
  };
  const Edge probe = MakeEdge(80, 30, 200);
  for (const Case& c : cases) {
    EXPECT_EQ(EdgeAgreement(probe, c.candidate) > 0, c.agrees) << c.what;
  }
  EXPECT_EQ(EdgeAgreement(probe, probe), kEdgeAgreement);
  EXPECT_GT(EdgeAgreement(MakeEdge(80, 235, 0), MakeEdge(80, 5, 0)), 0) << "bearings wrap";
  EXPECT_LT(EdgeAgreement(probe, MakeEdge(85, 35, 205)), kEdgeAgreement) << "less as they differ";
}

class VectorTwin : public testing::Test {
 protected:
  void TearDown() override {
    UseVectorInstructions(true);
    UseWideVectorInstructions(true);
  }
};

TEST_F(VectorTwin, EdgeAgreementsAddUpAlike) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  // The span [begin, end) of index against edge, the portable loop against each vector width
  // (SSE2 always, AVX2 where the processor has it).
  auto expect_alike = [](const EdgeIndex& index, const Edge& edge, int32_t begin, int32_t end,
                         const std::string& what) {
    std::vector<int32_t> portable_rows(80, 0);
    AddSpanAgreementsPortable(edge, index, begin, end, portable_rows.data(),
                              portable_rows.data() + 40);
    UseVectorInstructions(true);
    for (bool wide : {false, true}) {
      if (wide && !WideVectorInstructionsAvailable()) continue;
      UseWideVectorInstructions(wide);
      std::vector<int32_t> vector_rows(80, 0);
      AddSpanAgreements(edge, index, begin, end, vector_rows.data(), vector_rows.data() + 40);
      EXPECT_EQ(vector_rows, portable_rows) << what << (wide ? " AVX2" : " SSE2");
    }
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length_of(1, kMaxEdgeLength), angle_of(0, 239),
      minutia_of(0, 39), jitter_of(-3, 3);
  std::vector<Edge> edges;
  for (int k = 0; k < 300; ++k) {
    edges.push_back({minutia_of(random), minutia_of(random), length_of(random), angle_of(random),
                     angle_of(random)});
  }
  EdgeIndex index;
  index.Build(edges);
  for (int probe = 0; probe < 200; ++probe) {
    // Near copies of the index's edges, so that many agree, and unrelated ones.
    Edge edge = edges[static_cast<size_t>(probe) % edges.size()];
    if (probe % 2 == 1) edge = {0, 1, length_of(random), angle_of(random), angle_of(random)};
    edge.length = std::min(edge.length + probe % 7 - 3, kMaxEdgeLength);
    edge.length = std::max(edge.length, 1);
    // Every span length, the empty one and a partial last block among them.
    const int32_t begin = probe % 13, end = begin + probe % 40;
    if (end > static_cast<int32_t>(edges.size())) continue;
    expect_alike(index, edge, begin, end, "random edges, probe " + std::to_string(probe));
  }
  // Edges that all agree with one: every lane of every block counts, so a block's last lanes
  // and the lanes beyond a span's end are told apart.
  std::vector<Edge> alike;
  for (int k = 0; k < 60; ++k) {
    alike.push_back({minutia_of(random), minutia_of(random), 80 + jitter_of(random),
                     100 + jitter_of(random), 50 + jitter_of(random)});
  }
  EdgeIndex alike_index;
  alike_index.Build(alike);
  for (int32_t begin = 0; begin < 17; ++begin) {
    for (int32_t end = begin; end <= begin + 40; ++end) {
      expect_alike(alike_index, {0, 1, 80, 100, 50}, begin, end,
                   "alike, " + std::to_string(begin) + " to " + std::to_string(end));
    }
  }
}

TEST_F(VectorTwin, PositionSearchFindsTheSameMinutiae) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  std::vector<Minutia> minutiae = test::DrawMinutiae(9, 37);  // not a multiple of four
  minutiae[3].x = -2048;  // the corners of what a record can hold
  minutiae[4].x = 4094;
  minutiae[4].y = 4094;
  auto features = FeaturesOf(minutiae);
  PositionBlocks positions;
  positions.Build(*features);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> near_of(-20, 20), far_of(-40000, 40000);
  for (int k = 0; k < 400; ++k) {
    const Minutia& m = minutiae[static_cast<size_t>(k) % minutiae.size()];
    // Around minutiae, and far away (beyond what 16 bits hold unclamped).
    const int32_t x = k % 5 == 4 ? far_of(random) : m.x + near_of(random);
    const int32_t y = k % 5 == 4 ? far_of(random) : m.y + near_of(random);
    const int32_t squared_tolerance = (k % 3 == 0 ? 14 : 12) * (k % 3 == 0 ? 14 : 12);
    std::vector<int32_t> vector_hits, portable_hits;
    UseVectorInstructions(true);
    ForEachNearPosition(positions, x, y, squared_tolerance,
                        [&](int32_t i) { vector_hits.push_back(i); });
    ForEachNearPositionPortable(positions, x, y, squared_tolerance,
                                [&](int32_t i) { portable_hits.push_back(i); });
    EXPECT_EQ(vector_hits, portable_hits) << x << " " << y;
  }
}

TEST(PositionGrid, FindsWhatTheScanFinds) {
  std::vector<Minutia> minutiae = test::DrawMinutiae(13, 50);
  minutiae[7].x = minutiae[8].x;  // two in one column, at the cell's edge and beside it
  minutiae[8].y = minutiae[7].y + 31;
  auto features = FeaturesOf(minutiae);
  PositionBlocks positions;
  positions.Build(*features);
  ASSERT_TRUE(positions.HasGrid());
  std::mt19937 random(5);
  std::uniform_int_distribution<int> near_of(-18, 18), far_of(-40000, 40000);
  for (int k = 0; k < 2000; ++k) {
    const Minutia& m = minutiae[static_cast<size_t>(k) % minutiae.size()];
    // Around minutiae, at the grid's border and beyond it.
    const int32_t x = k % 7 == 6 ? far_of(random) : m.x + near_of(random);
    const int32_t y = k % 7 == 6 ? far_of(random) : m.y + near_of(random);
    const int32_t tolerance = k % 3 == 0 ? 14 : k % 3 == 1 ? 12 : PositionBlocks::kGridReach;
    std::vector<int32_t> grid_hits, portable_hits;
    ForEachNearPositionInGrid(positions, x, y, tolerance,
                              [&](int32_t i) { grid_hits.push_back(i); });
    ForEachNearPositionPortable(positions, x, y, tolerance * tolerance,
                                [&](int32_t i) { portable_hits.push_back(i); });
    EXPECT_EQ(grid_hits, portable_hits) << x << " " << y << " " << tolerance;
  }
  // A print of more minutiae than a cell's word names, or spread over too many cells, has
  // none: the scan serves it.
  features->minutia_count = PositionBlocks::kGridMinutiae + 1;
  std::copy(minutiae.begin(), minutiae.end(), features->minutiae + 50);
  positions.Build(*features);
  EXPECT_FALSE(positions.HasGrid());
  features->minutia_count = 2;
  features->minutiae[0].x = -2048;
  features->minutiae[1].x = 4094;
  features->minutiae[1].y = 4094;
  positions.Build(*features);
  EXPECT_FALSE(positions.HasGrid());
}

TEST_F(VectorTwin, MovedMinutiaeLandAlike) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  std::vector<Minutia> minutiae = test::DrawMinutiae(14, 23);  // not a multiple of four
  minutiae[0].x = -2048;  // the corners of what a record can hold
  minutiae[1].x = 4094;
  minutiae[1].y = 4094;
  minutiae[2].y = -2048;
  auto features = FeaturesOf(minutiae);
  PrintModel model;
  BuildCandidateModel(*features, model);
  ASSERT_TRUE(model.positions_fit);
  std::mt19937 random(9);
  std::uniform_int_distribution<int> turn_of(0, 239), shift_of(-3000, 3000);
  PairingScratch vector, portable;
  for (int k = 0; k < 300; ++k) {
    // Every turn, the quarter turns (a cosine or sine of exactly 2^14) among them.
    const int32_t turn = k < 240 ? k : turn_of(random);
    const Motion motion =
        MotionThrough(turn, shift_of(random), shift_of(random), minutiae[k % 23].x, 0);
    UseVectorInstructions(true);
    MoveMinutiae(model, motion, vector);
    MoveMinutiaePortable(model, motion, portable);
    for (size_t j = 0; j < minutiae.size(); ++j) {
      ASSERT_EQ(vector.moved_x[j], portable.moved_x[j]) << turn << " " << j;
      ASSERT_EQ(vector.moved_y[j], portable.moved_y[j]) << turn << " " << j;
    }
  }
}

TEST(Seeds, TheSpansLookedAtHoldEveryProbeEdgeWhoseBearingCouldAgree) {
  // An index of one edge of each bearing (two of some, none of others), against a candidate
  // edge of every bearing: the spans hold exactly the edges within the tolerance, on the
  // circle. An edge that agrees outside them would be lost from the similarities.
  std::vector<Edge> edges;
  for (int bearing = 0; bearing < 240; ++bearing) {
    if (bearing % 11 == 5) continue;
    edges.push_back(MakeEdge(80, bearing, 100));
    if (bearing % 7 == 0) edges.push_back(MakeEdge(90, bearing, 100));
  }
  EdgeIndex index;
  index.Build(edges);
  for (int bearing = 0; bearing < 240; ++bearing) {
    const Edge candidate = MakeEdge(80, bearing, 100);
    const ProbeSpans spans = SpansThatMayAgree(index, candidate);
    std::vector<int> looked_at, agreeing;
    for (int k = 0; k < 2; ++k) {
      for (int32_t e = spans.begin[k]; e < spans.end[k]; ++e) looked_at.push_back(index.bearing[e]);
    }
    for (const Edge& edge : edges) {
      if (EdgeAgreement(MakeEdge(80, edge.bearing, 100), candidate) > 0) {
        agreeing.push_back(edge.bearing);
      }
    }
    std::sort(looked_at.begin(), looked_at.end());
    std::sort(agreeing.begin(), agreeing.end());
    EXPECT_EQ(looked_at, agreeing) << "bearing " << bearing;
  }
}

TEST(Seeds, EachSimilarityIsTheSumOverTheAgreeingEdgePairs) {
  // Two drawn prints, the second partly a turned copy of the first so that many edges agree.
  const std::vector<Minutia> first = test::DrawMinutiae(15, 40);
  std::vector<Minutia> second = test::Rotate(first, 9, 250, 250);
  second.resize(30);
  const std::vector<Minutia> others = test::DrawMinutiae(16, 15);
  second.insert(second.end(), others.begin(), others.end());
  auto probe = FeaturesOf(first);
  auto candidate = FeaturesOf(second);
  PrintModel a, b;
  BuildProbeModel(*probe, a);
  BuildCandidateModel(*candidate, b);
  // Every pair of edges, one of each print, without the index's spans.
  const int pc = probe->minutia_count;
  std::vector<int32_t> expected(static_cast<size_t>(pc) * candidate->minutia_count, 0);
  const uint8_t* at = b.neighbours.edges;
  for (int j = 0; j < candidate->minutia_count; ++j) {
    for (int e = 0; e < b.neighbours.counts[j]; ++e, at += NeighbourEdges::kEdgeBytes) {
      const int to = at[0];
      const Edge edge{j, to, at[1], at[2],
                      Wrap(second[to].direction % 240 - second[j].direction % 240, 240)};
      for (const Edge& own : a.edges) {
        const int32_t agreement = EdgeAgreement(own, edge);
        expected[static_cast<size_t>(j) * pc + own.from] += agreement;
        expected[static_cast<size_t>(to) * pc + own.to] += agreement;
      }
    }
  }
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 10 * kEdgeAgreement);
  for (const bool vector : {true, false}) {
    UseVectorInstructions(vector && VectorInstructionsAvailable());
    SeedScratch scratch;
    std::vector<Seed> seeds;
    FindSeeds(a, b, kHalfTurn, scratch, seeds);
    EXPECT_EQ(scratch.similarity, expected) << (vector ? "vector" : "portable");
    EXPECT_EQ(seeds.size(), static_cast<size_t>(kSeedCount));
  }
  UseVectorInstructions(true);
}

TEST(Foreground, BlocksOrTheMinutiaeHull) {
  auto features = std::make_unique<FeaturesData>();
  // A square of minutiae from (100, 100) to (300, 300) and a point inside it.
  const int32_t corners[][2] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}, {200, 200}};
  features->minutia_count = 5;
  for (int k = 0; k < 5; ++k) {
    features->minutiae[k] = {corners[k][0], corners[k][1], 1, 0, 255, 255};
  }
  Foreground hull;
  hull.Build(*features);
  EXPECT_FALSE(hull.HasOrientations());
  struct Case {
    int32_t x, y;
    bool inside;
  } const hull_cases[] = {
      {200, 150, true}, {100, 200, true}, {301, 200, false}, {99, 99, false}, {-5, 200, false}};
  for (const Case& c : hull_cases)
    EXPECT_EQ(hull.Contains(c.x, c.y), c.inside) << c.x << " " << c.y;

  // Two blocks wide, one high: block (0, 0) foreground, (1, 0) background.
  features->orientation_width = 2;
  features->orientation_height = 1;
  features->orientations[0][0] = 30;
  features->orientations[0][1] = kNoAngle;
  Foreground blocks;
  blocks.Build(*features);
  EXPECT_TRUE(blocks.HasOrientations());
  const Case block_cases[] = {{0, 0, true},   {15, 15, true}, {16, 0, false},
                              {0, 16, false}, {-1, 0, false}, {40, 0, false}};
  for (const Case& c : block_cases) {
    EXPECT_EQ(blocks.Contains(c.x, c.y), c.inside) << c.x << " " << c.y;
  }
}

TEST(FitMotion, RecoversATurnAndAShift) {
  const std::vector<Minutia> probe_minutiae = test::DrawMinutiae(21, 20);
  // The candidate: the probe turned by -30 units about (200, 300) and shifted; the fitted
  // motion carries it back.
  std::vector<Minutia> candidate_minutiae = test::Rotate(probe_minutiae, -30, 200, 300);
  for (Minutia& m : candidate_minutiae) {
    m.x += 40;
    m.y -= 25;
  }
  auto probe = FeaturesOf(probe_minutiae);
  auto candidate = FeaturesOf(candidate_minutiae);
  PrintModel a, b;
  BuildProbeModel(*probe, a);
  BuildCandidateModel(*candidate, b);
  MinutiaPairs pairs;
  for (int k = 0; k < 20; ++k) pairs.emplace_back(k, k);
  const Motion motion = FitMotion(a, b, pairs, Motion());
  EXPECT_EQ(motion.rotation, 30);
  for (int k = 0; k < 20; ++k) {
    int32_t x, y;
    MoveToProbe(motion, candidate_minutiae[k].x, candidate_minutiae[k].y, x, y);
    // Both the drawn turn and the motion round to whole units.
    EXPECT_LE(std::abs(x - probe_minutiae[k].x), 2);
    EXPECT_LE(std::abs(y - probe_minutiae[k].y), 2);
  }
  // Fewer than three pairs fix nothing: the fallback comes back.
  Motion fallback;
  fallback.tx = 7;
  pairs.resize(2);
  EXPECT_EQ(FitMotion(a, b, pairs, fallback).tx, 7);
}

}  // namespace
}  // namespace dactyra::accurate
