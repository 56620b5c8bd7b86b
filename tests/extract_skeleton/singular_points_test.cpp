#include "extract/singular_points.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/tables.h"

namespace dactyra {
namespace {

enum class Pattern { kCore, kDelta, kWhorl };

// The ridge orientation (0..119) at (x, y) of an ideal singularity at (cx, cy).
uint8_t IdealOrientation(Pattern pattern, double x, double y, double cx, double cy) {
  const double phi = std::atan2(y - cy, x - cx) * 180.0 / M_PI;
  double theta = pattern == Pattern::kCore ? phi / 2 : pattern == Pattern::kDelta ? -phi / 2 : phi;
  theta = std::fmod(theta + 720.0, 180.0);
  const int o = static_cast<int>(std::lround(theta / 1.5)) % 120;
  return static_cast<uint8_t>(o);
}

Grid<uint8_t> BlockField(Pattern pattern, int size, double cx, double cy) {
  Grid<uint8_t> grid(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) grid.at(x, y) = IdealOrientation(pattern, x, y, cx, cy);
  }
  return grid;
}

Image PixelField(Pattern pattern, int size, double cx, double cy) {
  Image s(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) s.at(x, y) = IdealOrientation(pattern, x, y, cx, cy);
  }
  return s;
}

TEST(FindSingularCandidates, ClassifiesIdealFields) {
  struct Case {
    Pattern pattern;
    int type;
  };
  const Case cases[] = {{Pattern::kCore, DACTYRA_SINGULAR_CORE},
                        {Pattern::kDelta, DACTYRA_SINGULAR_DELTA},
                        {Pattern::kWhorl, DACTYRA_SINGULAR_WHORL}};
  for (const Case& c : cases) {
    const auto candidates = FindSingularCandidates(BlockField(c.pattern, 12, 6.4, 5.6));
    ASSERT_FALSE(candidates.empty()) << c.type;
    for (const SingularCandidate& candidate : candidates) {
      EXPECT_EQ(candidate.type, c.type);
      EXPECT_NEAR(candidate.x, 6.4, 1.5);
      EXPECT_NEAR(candidate.y, 5.6, 1.5);
    }
  }
}

TEST(FindSingularCandidates, NeedsAFullForegroundRing) {
  Grid<uint8_t> field = BlockField(Pattern::kCore, 12, 6.4, 5.6);
  EXPECT_TRUE(FindSingularCandidates(Grid<uint8_t>(12, 12, 20)).empty());  // no singularity
  // Background on the outer ring of every candidate block.
  for (int y = 0; y < 12; ++y) field.at(4, y) = 255;
  for (int y = 0; y < 12; ++y) field.at(9, y) = 255;
  EXPECT_TRUE(FindSingularCandidates(field).empty());
}

TEST(LocateSingularPoints, PlacesACoreAndPointsItAlongItsRidges) {
  const double c = 48.3;
  const Image s = PixelField(Pattern::kCore, 96, c, c);
  const auto candidates =
      FindSingularCandidates(BlockField(Pattern::kCore, 12, (c - 4) / 8, (c - 4) / 8));
  ASSERT_FALSE(candidates.empty());
  FeaturesData out;
  LocateSingularPoints(candidates, s, ExtractionParams(), &out);
  ASSERT_EQ(out.singular_point_count, 1);
  const SingularPoint& point = out.singular_points[0];
  EXPECT_EQ(point.type, DACTYRA_SINGULAR_CORE);
  EXPECT_NEAR(point.x, c, 2.0);
  EXPECT_NEAR(point.y, c, 2.0);
  // The loop opens to the right, where the ridges run radially.
  EXPECT_LE(AngleBetween(point.direction, 0), 6);
}

TEST(LocateSingularPoints, DropsGroupsOfMixedTypes) {
  const Image s = PixelField(Pattern::kCore, 96, 48.3, 48.3);
  const std::vector<SingularCandidate> mixed = {{5, 5, DACTYRA_SINGULAR_CORE},
                                                {6, 6, DACTYRA_SINGULAR_DELTA}};
  FeaturesData out;
  LocateSingularPoints(mixed, s, ExtractionParams(), &out);
  EXPECT_EQ(out.singular_point_count, 0);

  // Two separate groups of one type each give a point each; a chain of neighbouring
  // candidates is one group.
  const std::vector<SingularCandidate> groups = {{2, 2, DACTYRA_SINGULAR_CORE},
                                                 {3, 3, DACTYRA_SINGULAR_CORE},
                                                 {4, 4, DACTYRA_SINGULAR_CORE},
                                                 {9, 9, DACTYRA_SINGULAR_DELTA}};
  LocateSingularPoints(groups, s, ExtractionParams(), &out);
  ASSERT_EQ(out.singular_point_count, 2);
  EXPECT_EQ(out.singular_points[0].type, DACTYRA_SINGULAR_CORE);
  EXPECT_EQ(out.singular_points[1].type, DACTYRA_SINGULAR_DELTA);
}

TEST(LocateSingularPoints, KeepsAtMostTheRecordCapacity) {
  const Image s = PixelField(Pattern::kCore, 96, 48.3, 48.3);
  FeaturesData out;
  out.singular_point_count = kSingularPointCapacity - 1;
  const std::vector<SingularCandidate> two = {{2, 2, DACTYRA_SINGULAR_CORE},
                                              {9, 9, DACTYRA_SINGULAR_CORE}};
  LocateSingularPoints(two, s, ExtractionParams(), &out);
  EXPECT_EQ(out.singular_point_count, kSingularPointCapacity);
}

}  // namespace
}  // namespace dactyra
