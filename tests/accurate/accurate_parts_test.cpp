// The accurate matcher's parts: when two edges agree, the vector code of the edge agreements
// and of the position search against their portable twins, the foreground of a record with
// and without blocked orientations, and the motion fitted to paired minutiae.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "accurate/alignment.h"
#include "accurate/print_model.h"
#include "accurate/seeds.h"
#include "common/vector_switch.h"
#include "match_test_prints.h"

namespace dactyra::accurate {
namespace {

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
  void TearDown() override { UseVectorInstructions(true); }
};

TEST_F(VectorTwin, EdgeAgreementsAddUpAlike) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length_of(1, kMaxEdgeLength), angle_of(0, 239),
      minutia_of(0, 39);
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
    std::vector<int32_t> vector_rows(80, 0), portable_rows(80, 0);
    UseVectorInstructions(true);
    AddSpanAgreements(edge, index, begin, end, vector_rows.data(), vector_rows.data() + 40);
    AddSpanAgreementsPortable(edge, index, begin, end, portable_rows.data(),
                              portable_rows.data() + 40);
    EXPECT_EQ(vector_rows, portable_rows) << probe;
  }
}

TEST_F(VectorTwin, PositionSearchFindsTheSameMinutiae) {
  if (!VectorInstructionsAvailable()) GTEST_SKIP() << "no vector instructions here";
  std::vector<Minutia> minutiae = test::DrawMinutiae(9, 37);  // not a multiple of four
  minutiae[3].x = -2048;  // the corners of what a record can hold
  minutiae[4].x = 4094;
  minutiae[4].y = 4094;
  auto features = std::make_unique<FeaturesData>();
  features->minutia_count = static_cast<int32_t>(minutiae.size());
  std::copy(minutiae.begin(), minutiae.end(), features->minutiae);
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
  auto probe = std::make_unique<FeaturesData>();
  auto candidate = std::make_unique<FeaturesData>();
  probe->minutia_count = candidate->minutia_count = 20;
  std::copy(probe_minutiae.begin(), probe_minutiae.end(), probe->minutiae);
  std::copy(candidate_minutiae.begin(), candidate_minutiae.end(), candidate->minutiae);
  PrintModel a, b;
  BuildPrintModel(*probe, false, a);
  BuildPrintModel(*candidate, true, b);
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
