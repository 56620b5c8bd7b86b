#include <gtest/gtest.h>

#include <iterator>

#include "extract/minutiae.h"
#include "tests/extract_skeleton/drawing.h"

namespace dactyra {
namespace {

using testing_support::Field;

Minutia At(int x, int y, uint8_t direction = 10) {
  Minutia m{};
  m.x = x;
  m.y = y;
  m.type = DACTYRA_MINUTIA_ENDING;
  m.direction = direction;
  m.curvature = 255;
  m.quality = 255;
  return m;
}

std::vector<Minutia> Filtered(std::vector<Minutia> minutiae, const Image& s) {
  FilterMinutiae(minutiae, s, ExtractionParams());
  return minutiae;
}

TEST(FilterMinutiae, DeletesCrowdsOfMoreThanSixWithinDistanceSeven) {
  // Every pair is closer than 8 (odd distances up to 7) and at least 3 apart in x or y.
  std::vector<Minutia> six = {At(20, 20), At(23, 20), At(26, 20),
                              At(20, 23), At(23, 23), At(26, 23)};
  EXPECT_EQ(Filtered(six, Field(60, 60)).size(), 6u);
  std::vector<Minutia> seven = six;
  seven.push_back(At(23, 26));
  EXPECT_TRUE(Filtered(seven, Field(60, 60)).empty());
}

TEST(FilterMinutiae, DeletesBothOfAClosePair) {
  struct Case {
    int offset;
    size_t kept;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 2}}) {
    const std::vector<Minutia> pair = {At(20, 20), At(20 + c.offset, 20 + c.offset)};
    EXPECT_EQ(Filtered(pair, Field(60, 60)).size(), c.kept) << c.offset;
  }
  // A pair apart in one coordinate only is not close.
  EXPECT_EQ(Filtered({At(20, 20), At(20, 23)}, Field(60, 60)).size(), 2u);
}

TEST(FilterMinutiae, DeletesMinutiaeNearTheBorderOrTheBackground) {
  struct Case {
    const char* name;
    int x, y;
    int background_x, background_y;  // -1: none
    bool kept;
  };
  const Case cases[] = {
      {"inside", 30, 30, -1, -1, true},
      {"left edge", 4, 30, -1, -1, false},
      {"fits at the left", 5, 30, -1, -1, true},
      {"fits at the right", 54, 30, -1, -1, true},
      {"right edge", 55, 30, -1, -1, false},
      {"bottom edge", 30, 55, -1, -1, false},
      {"background in the square", 30, 30, 35, 35, false},
      {"background just outside", 30, 30, 36, 30, true},
  };
  for (const Case& c : cases) {
    Image s = Field(60, 60);
    if (c.background_x >= 0) s.at(c.background_x, c.background_y) = 0x80;
    EXPECT_EQ(Filtered({At(c.x, c.y)}, s).size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(FilterMinutiae, RemovesEntriesWithoutDirectionKeepingTheOrder) {
  const std::vector<Minutia> minutiae = {At(10, 10, 7), At(20, 20, 255), At(30, 30, 9),
                                         At(40, 10, 11)};
  const std::vector<Minutia> kept = Filtered(minutiae, Field(60, 60));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].direction, 7);
  EXPECT_EQ(kept[1].direction, 9);
  EXPECT_EQ(kept[2].direction, 11);
}

TEST(FilterMinutiae, ClosePairsSkipAlreadyDeletedMinutiae) {
  // A directionless minutia between two others does not take them with it.
  const std::vector<Minutia> minutiae = {At(20, 20), At(22, 20, 255), At(24, 20)};
  EXPECT_EQ(Filtered(minutiae, Field(60, 60)).size(), 2u);
}

TEST(FilterMinutiae, ChargesEachRemovedMinutiaToTheFirstCauseThatRemovedIt) {
  using R = MinutiaRemoval;
  struct Case {
    Minutia minutia;
    MinutiaRemoval cause;
  };
  const Case cases[] = {
      {At(40, 10, 255), R::kNoDirection},
      // Seven within distance 7 of each other: a crowd, though the first is also near the
      // border.
      {At(5, 20), R::kCrowded},
      {At(8, 20), R::kCrowded},
      {At(11, 20), R::kCrowded},
      {At(5, 23), R::kCrowded},
      {At(8, 23), R::kCrowded},
      {At(11, 23), R::kCrowded},
      {At(8, 26), R::kCrowded},
      {At(40, 40), R::kClosePair},
      {At(41, 41), R::kClosePair},
      {At(30, 56), R::kNearBackground},
      {At(30, 30), R::kKept},
  };
  std::vector<Minutia> minutiae;
  for (const Case& c : cases) minutiae.push_back(c.minutia);
  std::vector<MinutiaRemoval> causes;
  FilterMinutiae(minutiae, Field(60, 60), ExtractionParams(), &causes);
  ASSERT_EQ(causes.size(), std::size(cases));
  for (size_t k = 0; k < causes.size(); ++k) {
    EXPECT_EQ(static_cast<int>(causes[k]), static_cast<int>(cases[k].cause)) << "entry " << k;
  }
  ASSERT_EQ(minutiae.size(), 1u);
  EXPECT_EQ(minutiae[0].x, 30);
}

}  // namespace
}  // namespace dactyra
