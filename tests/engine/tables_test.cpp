#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/tables.h"

namespace dactyra {
namespace {

TEST(Tables, ArctangentEntries) {
  EXPECT_EQ(kArctan50[0], 60);           // (0, 0) by convention
  EXPECT_EQ(kArctan50[1 + 50 * 0], 0);   // along the x axis
  EXPECT_EQ(kArctan50[0 + 50 * 1], 60);  // along the y axis: 90 degrees
  EXPECT_EQ(kArctan50[7 + 50 * 7], 30);  // 45 degrees
  EXPECT_EQ(kArctan50[49 + 50 * 1], 1);  // 1.17 degrees rounds to one unit
  EXPECT_EQ(kOrientationArctan50[0], 30);
  EXPECT_EQ(kOrientationArctan50[7 + 50 * 7], 15);
  EXPECT_EQ(kOrientationArctan50[0 + 50 * 3], 30);
}

TEST(Tables, DirectionsInEveryQuadrant) {
  struct Case {
    int dx, dy, direction;
  };
  const Case cases[] = {{5, 0, 0},     {5, 5, 30},     {0, 5, 60},    {-5, 5, 90}, {-5, 0, 120},
                        {-5, -5, 150}, {0, -5, 180},   {5, -5, 210},  {100, 0, 0}, {0, 0, 180},
                        {300, -1, 0},  {-300, 1, 120}, {200, 100, 18}};
  for (const Case& c : cases) {
    EXPECT_EQ(Direction(c.dx, c.dy), c.direction) << c.dx << "," << c.dy;
  }
}

TEST(Tables, BranchFreeDirectionsAgreeWithTheQuadrantRules) {
  // Every offset of the pair lengths and beyond, where the scaling starts (50) and far out.
  for (int dy = -400; dy <= 400; ++dy) {
    for (int dx = -400; dx <= 400; ++dx) {
      ASSERT_EQ(DirectionBranchFree(dx, dy), Direction(dx, dy)) << dx << "," << dy;
    }
  }
  const int far[] = {0, 1, -1, 49, 50, -50, 4999, 65535, -65536, 1000003, -20000000};
  for (int dx : far) {
    for (int dy : far) {
      EXPECT_EQ(DirectionBranchFree(dx, dy), Direction(dx, dy)) << dx << "," << dy;
    }
  }
}

TEST(Tables, SquareRootsMatchTheirDefinition) {
  for (int v = 0; v <= 65535; ++v) {
    const double root = std::sqrt(static_cast<double>(v));
    ASSERT_EQ(IntSqrtFloor(v), static_cast<int>(std::floor(root))) << v;
    ASSERT_EQ(IntSqrtRound(v), std::min(255, static_cast<int>(std::lround(root)))) << v;
  }
  EXPECT_EQ(IntSqrtFloor(65536), 255);
  EXPECT_EQ(IntSqrtRound(65535), 255);  // 255.998 stays a byte
  EXPECT_EQ(IntSqrtRound(1 << 20), 255);
}

TEST(Tables, PairDistancesAreOdd) {
  struct Case {
    int dx, dy, distance;
  };
  const Case cases[] = {{0, 0, 1},      {1, 0, 1},       {2, 0, 3},     {3, 0, 3},
                        {3, 4, 5},      {4, 4, 5},       {6, 8, 11},    {300, 0, 255},
                        {0, -256, 255}, {200, 200, 255}, {-180, 0, 181}};
  for (const Case& c : cases) {
    EXPECT_EQ(PairDistance(c.dx, c.dy), c.distance) << c.dx << "," << c.dy;
  }
}

TEST(Tables, AnglesBetweenDirectionsFoldAt120) {
  EXPECT_EQ(AngleBetween(0, 120), 120);
  EXPECT_EQ(AngleBetween(10, 230), 20);
  EXPECT_EQ(AngleBetween(230, 10), 20);
  EXPECT_EQ(AngleBetween(50, 50), 0);
}

}  // namespace
}  // namespace dactyra
