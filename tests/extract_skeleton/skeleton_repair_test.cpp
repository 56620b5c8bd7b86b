#include "extract/skeleton_repair.h"

#include <gtest/gtest.h>

#include "tests/extract_skeleton/drawing.h"

namespace dactyra {
namespace {

using testing_support::DrawLine;
using testing_support::DrawPixels;
using testing_support::Field;
using testing_support::OnePixelWide;

int CountBlack(const Image& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.at(x, y) == kRidge;
  }
  return count;
}

int CountCrossing(const Image& image, int crossing) {
  int count = 0;
  for (int y = 1; y + 1 < image.height(); ++y) {
    for (int x = 1; x + 1 < image.width(); ++x) {
      count += image.at(x, y) == kRidge && CrossingNumber(image, x, y) == crossing;
    }
  }
  return count;
}

bool SameImage(const Image& a, const Image& b) {
  return std::equal(a.data(), a.data() + a.width() * a.height(), b.data());
}

TEST(JoinRidgeGaps, JoinsFacingEnds) {
  Image skeleton(60, 40, kWhite);
  DrawLine(skeleton, {10, 20}, {25, 20});
  DrawLine(skeleton, {31, 21}, {50, 21});
  JoinRidgeGaps(skeleton, Field(60, 40), ExtractionParams());
  // One ridge from end to end: two endings left, no gap.
  EXPECT_EQ(CountCrossing(skeleton, 1), 2);
  EXPECT_EQ(CountCrossing(skeleton, 3), 0);
  for (int x = 26; x <= 30; ++x) {
    EXPECT_TRUE(skeleton.at(x, 20) == kRidge || skeleton.at(x, 21) == kRidge) << x;
  }
}

TEST(JoinRidgeGaps, LeavesEndsThatDoNotFaceEachOther) {
  struct Case {
    const char* name;
    PixelPoint a0, a1, b0, b1;
  };
  const Case cases[] = {
      // Side by side, both running to the left.
      {"parallel ends", {10, 20}, {25, 20}, {10, 24}, {25, 24}},
      // The second ridge starts ahead of the first but runs off at a right angle.
      {"diverging", {10, 20}, {25, 20}, {29, 22}, {29, 36}},
      // Facing, but farther apart than the search square.
      {"too far", {10, 20}, {25, 20}, {34, 20}, {50, 20}},
  };
  for (const Case& c : cases) {
    Image skeleton(60, 40, kWhite);
    DrawLine(skeleton, c.a0, c.a1);
    DrawLine(skeleton, c.b0, c.b1);
    const Image before = skeleton;
    JoinRidgeGaps(skeleton, Field(60, 40), ExtractionParams());
    EXPECT_TRUE(SameImage(skeleton, before)) << c.name;
  }
}

TEST(JoinRidgeGaps, NeedsAFewTracedPixelsAndForegroundEnds) {
  Image skeleton(60, 40, kWhite);
  DrawLine(skeleton, {24, 20}, {25, 20});  // too short to give a direction
  DrawLine(skeleton, {31, 20}, {50, 20});
  const Image before = skeleton;
  JoinRidgeGaps(skeleton, Field(60, 40), ExtractionParams());
  EXPECT_TRUE(SameImage(skeleton, before));
}

// Two parallel ridges on rows 30 and 34 joined by a slanting bridge from (bx, 30) to
// (bx + 2, 34).
Image DrawBridge(int bx) {
  Image skeleton(80, 64, kWhite);
  DrawLine(skeleton, {5, 30}, {74, 30});
  DrawLine(skeleton, {5, 34}, {74, 34});
  DrawPixels(skeleton, {{bx, 31}, {bx + 1, 32}, {bx + 2, 33}});
  return skeleton;
}

TEST(CleanSkeleton, RemovesAShortBridgeBetweenRidges) {
  Image skeleton = DrawBridge(38);
  ASSERT_EQ(CountCrossing(skeleton, 3), 2);
  CleanSkeleton(skeleton, Field(80, 64), ExtractionParams());
  EXPECT_EQ(CountCrossing(skeleton, 3), 0);
  EXPECT_TRUE(SameImage(skeleton, [] {
    Image ridges(80, 64, kWhite);
    DrawLine(ridges, {5, 30}, {74, 30});
    DrawLine(ridges, {5, 34}, {74, 34});
    return ridges;
  }()));
}

TEST(CleanSkeleton, LeavesBifurcationsNearTheBorderAndInTheBackground) {
  // The bridge's upper bifurcation lies 17 pixels from the left border.
  Image skeleton = DrawBridge(17);
  Image before = skeleton;
  CleanSkeleton(skeleton, Field(80, 64), ExtractionParams());
  EXPECT_TRUE(SameImage(skeleton, before));

  skeleton = DrawBridge(38);
  before = skeleton;
  Image s = Field(80, 64);
  s.at(38, 30) = 0x80;
  s.at(40, 34) = 0x80;
  CleanSkeleton(skeleton, s, ExtractionParams());
  EXPECT_TRUE(SameImage(skeleton, before));
}

TEST(CleanSkeleton, OpensASmallLoopOnItsLongerSide) {
  Image skeleton(80, 64, kWhite);
  DrawLine(skeleton, {5, 30}, {74, 30});
  DrawPixels(skeleton, {{30, 29},
                        {31, 28},
                        {32, 27},
                        {33, 27},
                        {34, 27},
                        {35, 27},
                        {36, 27},
                        {37, 27},
                        {38, 27},
                        {39, 28},
                        {40, 29}});
  ASSERT_EQ(CountCrossing(skeleton, 3), 2);
  CleanSkeleton(skeleton, Field(80, 64), ExtractionParams());
  Image ridge(80, 64, kWhite);
  DrawLine(ridge, {5, 30}, {74, 30});
  EXPECT_TRUE(SameImage(skeleton, ridge));
}

TEST(CleanSkeleton, MergesThreeCloseBifurcationsIntoOne) {
  // A small triangle of bifurcations at (40, 32), (44, 28) and (44, 36), each with one
  // outer ridge: a stem to the left and two arms to the right.
  Image skeleton(80, 64, kWhite);
  DrawLine(skeleton, {20, 32}, {40, 32});
  DrawPixels(skeleton, {{41, 31}, {42, 30}, {42, 29}, {43, 28}, {44, 28}});
  DrawPixels(skeleton, {{41, 33}, {42, 34}, {42, 35}, {43, 36}, {44, 36}});
  DrawLine(skeleton, {44, 29}, {44, 35});
  DrawLine(skeleton, {45, 27}, {60, 12});
  DrawLine(skeleton, {45, 37}, {60, 52});
  ASSERT_EQ(CountCrossing(skeleton, 3), 3);
  ExtractionParams params;
  params.clean_short_branch = 10;  // the triangle's sides count as short
  CleanSkeleton(skeleton, Field(80, 64), params);
  EXPECT_EQ(CountCrossing(skeleton, 3), 1);
  EXPECT_EQ(CountCrossing(skeleton, 1), 3);
  EXPECT_EQ(skeleton.at(42, 32), kRidge);  // the centroid of the three corners
  EXPECT_EQ(CrossingNumber(skeleton, 42, 32), 3);
  EXPECT_TRUE(OnePixelWide(skeleton));
}

TEST(CleanSkeleton, KeepsATrueBifurcation) {
  Image skeleton(80, 64, kWhite);
  DrawLine(skeleton, {10, 32}, {40, 32});
  DrawLine(skeleton, {40, 32}, {70, 22});
  DrawLine(skeleton, {40, 32}, {70, 42});
  const Image before = skeleton;
  CleanSkeleton(skeleton, Field(80, 64), ExtractionParams());
  EXPECT_TRUE(SameImage(skeleton, before));
  EXPECT_TRUE(OnePixelWide(skeleton));
  EXPECT_GT(CountBlack(skeleton), 0);
}

}  // namespace
}  // namespace dactyra

namespace dactyra {
namespace {

// A tangle of random straight ridges: many endings, bifurcations, crossings and loops.
Image RandomTangle(uint32_t seed) {
  Image skeleton(120, 100, kWhite);
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 40; ++i) {
    const PixelPoint a{next(120), next(100)};
    const PixelPoint b{a.x + next(31) - 15, a.y + next(31) - 15};
    if (skeleton.Contains(b.x, b.y)) testing_support::DrawLine(skeleton, a, b);
  }
  return skeleton;
}

TEST(SkeletonRepair, KeepsTheImageBinaryAndItsOuterFrame) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    Image skeleton = RandomTangle(seed);
    const Image before = skeleton;
    JoinRidgeGaps(skeleton, Field(120, 100), ExtractionParams());
    const Image joined = skeleton;
    CleanSkeleton(skeleton, Field(120, 100), ExtractionParams());
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 120; ++x) {
        const uint8_t v = skeleton.at(x, y);
        ASSERT_TRUE(v == kRidge || v == kWhite) << seed;
        // Gap joining only adds ridge pixels.
        if (before.at(x, y) == kRidge) {
          ASSERT_EQ(joined.at(x, y), kRidge) << seed;
        }
        // Cleaning never reaches the two-pixel frame its traces stop at.
        if (x < 2 || y < 2 || x >= 118 || y >= 98) {
          ASSERT_EQ(v, joined.at(x, y)) << seed << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dactyra
