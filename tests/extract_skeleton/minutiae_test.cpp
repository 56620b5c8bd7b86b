#include "extract/minutiae.h"

#include <gtest/gtest.h>

#include "common/tables.h"
#include "tests/extract_skeleton/drawing.h"

namespace dactyra {
namespace {

using testing_support::DrawLine;
using testing_support::Field;

const Minutia* FindAt(const std::vector<Minutia>& minutiae, int x, int y) {
  for (const Minutia& m : minutiae) {
    if (m.x == x && m.y == y) return &m;
  }
  return nullptr;
}

TEST(DetectMinutiae, EndingPointsIntoItsRidge) {
  Image skeleton(30, 15, kWhite);
  DrawLine(skeleton, {5, 7}, {25, 7});
  std::vector<Minutia> minutiae;
  DetectMinutiae(skeleton, Field(30, 15), ExtractionParams(), minutiae);
  ASSERT_EQ(minutiae.size(), 2u);
  EXPECT_EQ(minutiae[0].x, 5);
  EXPECT_EQ(minutiae[0].y, 7);
  EXPECT_EQ(minutiae[0].type, DACTYRA_MINUTIA_ENDING);
  EXPECT_EQ(minutiae[0].direction, 0);  // the ridge runs to the right
  EXPECT_EQ(minutiae[0].quality, 255);
  EXPECT_EQ(minutiae[1].x, 25);
  EXPECT_EQ(minutiae[1].direction, 120);
}

TEST(DetectMinutiae, EndingNeedsNineRidgePixelsBeforeABifurcation) {
  struct Case {
    int spur_pixels;
    int direction;
  };
  for (const Case c : {Case{8, 255}, Case{9, 0}}) {
    Image skeleton(40, 31, kWhite);
    DrawLine(skeleton, {20, 2}, {20, 28});
    DrawLine(skeleton, {20 - c.spur_pixels, 10}, {19, 10});
    std::vector<Minutia> minutiae;
    DetectMinutiae(skeleton, Field(40, 31), ExtractionParams(), minutiae);
    const Minutia* ending = FindAt(minutiae, 20 - c.spur_pixels, 10);
    ASSERT_NE(ending, nullptr) << c.spur_pixels;
    EXPECT_EQ(ending->type, DACTYRA_MINUTIA_ENDING);
    EXPECT_EQ(ending->direction, c.direction) << c.spur_pixels;
    const Minutia* fork = FindAt(minutiae, 20, 10);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->type, DACTYRA_MINUTIA_BIFURCATION);
  }
}

// A Y whose stem comes from the left and whose arms leave the fork at (15, 15) towards
// (arm_x, 15 -+ arm_dy).
Image DrawFork(int stem_start, int arm_x, int arm_dy) {
  Image skeleton(40, 31, kWhite);
  DrawLine(skeleton, {stem_start, 15}, {15, 15});
  DrawLine(skeleton, {15, 15}, {arm_x, 15 - arm_dy});
  DrawLine(skeleton, {15, 15}, {arm_x, 15 + arm_dy});
  return skeleton;
}

TEST(DetectMinutiae, BifurcationDirection) {
  struct Case {
    const char* name;
    int stem_start, arm_x, arm_dy;
    int direction;
  };
  const Case cases[] = {
      // Arms at +-30 degrees to the right: the fork opens to the right.
      {"Y opening right", 5, 27, 7, 0},
      // A stem of four pixels is too short to give a direction.
      {"short stem", 11, 27, 7, 255},
      // A straight ridge with the stem joining from the left: both arm-stem pairs are
      // closest; the down arm and the stem win the tie, their bisector points down-left.
      {"T", 5, 15, 12, 90},
  };
  for (const Case& c : cases) {
    Image skeleton = DrawFork(c.stem_start, c.arm_x, c.arm_dy);
    if (c.arm_x == 15) {
      skeleton = Image(40, 31, kWhite);
      DrawLine(skeleton, {c.stem_start, 15}, {15, 15});
      DrawLine(skeleton, {15, 15 - c.arm_dy}, {15, 15 + c.arm_dy});
    }
    std::vector<Minutia> minutiae;
    DetectMinutiae(skeleton, Field(40, 31), ExtractionParams(), minutiae);
    const Minutia* fork = FindAt(minutiae, 15, 15);
    ASSERT_NE(fork, nullptr) << c.name;
    EXPECT_EQ(fork->type, DACTYRA_MINUTIA_BIFURCATION) << c.name;
    EXPECT_EQ(fork->direction, c.direction) << c.name;
  }
}

TEST(DetectMinutiae, CurvatureMeasuresOrientationSpreadAroundTheMinutia) {
  Image skeleton(40, 31, kWhite);
  DrawLine(skeleton, {10, 15}, {30, 15});
  ExtractionParams params;

  std::vector<Minutia> minutiae;
  DetectMinutiae(skeleton, Field(40, 31), params, minutiae);
  ASSERT_FALSE(minutiae.empty());
  EXPECT_EQ(minutiae[0].curvature, 0);  // one orientation everywhere

  // Right of the ending the orientation turns by 90 degrees: 5 of the 11 window columns.
  Image s = Field(40, 31);
  for (int y = 0; y < 31; ++y) {
    for (int x = 11; x < 40; ++x) s.at(x, y) = 60;
  }
  DetectMinutiae(skeleton, s, params, minutiae);
  ASSERT_EQ(minutiae[0].x, 10);
  EXPECT_EQ(minutiae[0].curvature, 55 * 60 * 255 / (121 * 60));

  // Background pixels of the window do not count.
  for (int y = 0; y < 31; ++y) {
    for (int x = 11; x < 40; ++x) s.at(x, y) = 0x80 | 60;
  }
  DetectMinutiae(skeleton, s, params, minutiae);
  EXPECT_EQ(minutiae[0].curvature, 0);

  params.compute_curvature = 0;
  DetectMinutiae(skeleton, Field(40, 31), params, minutiae);
  EXPECT_EQ(minutiae[0].curvature, 255);
}

TEST(DetectMinutiae, IgnoresBackgroundAndTheOuterFrame) {
  Image skeleton(30, 15, kWhite);
  DrawLine(skeleton, {1, 7}, {20, 7});  // its left end lies in the two-pixel frame
  Image s = Field(30, 15);
  s.at(20, 7) = 0x80;  // the right end is background
  std::vector<Minutia> minutiae;
  DetectMinutiae(skeleton, s, ExtractionParams(), minutiae);
  EXPECT_TRUE(minutiae.empty());
}

TEST(DetectMinutiae, StopsAtTheRecordCapacity) {
  // Isolated ridge pairs: every pixel of a two-pixel ridge is an ending.
  Image skeleton(200, 100, kWhite);
  for (int y = 2; y < 98; y += 2) {
    for (int x = 2; x < 197; x += 3) {
      skeleton.at(x, y) = kRidge;
      skeleton.at(x + 1, y) = kRidge;
    }
  }
  std::vector<Minutia> minutiae;
  DetectMinutiae(skeleton, Field(200, 100), ExtractionParams(), minutiae);
  EXPECT_EQ(minutiae.size(), 1024u);
}

}  // namespace
}  // namespace dactyra
