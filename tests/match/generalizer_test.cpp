// Generalization of three records of one finger.
#include "match/generalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

struct MeanCase {
  std::vector<int> directions;
  std::vector<int> types;
  int direction;
  int type;
};

TEST(MeanOfMinutiae, DirectionsAcrossZeroAndTypes) {
  const MeanCase cases[] = {
      {{230, 10}, {1, 1}, 0, 1},   {{230, 10, 20}, {1, 1, 2}, 6, 1}, {{100, 110}, {2, 2}, 105, 2},
      {{230, 100}, {1, 2}, 45, 1}, {{0, 0, 0}, {2, 2, 1}, 0, 2},     {{10, 20}, {0, 0}, 15, 0},
  };
  for (const MeanCase& c : cases) {
    std::vector<Minutia> members(c.directions.size());
    std::vector<const Minutia*> pointers;
    for (size_t k = 0; k < members.size(); ++k) {
      members[k].x = static_cast<int32_t>(10 * k);
      members[k].y = -static_cast<int32_t>(3 * k);
      members[k].direction = static_cast<uint8_t>(c.directions[k]);
      members[k].type = c.types[k];
      members[k].curvature = static_cast<uint8_t>(k == 0 ? 255 : 1);
      pointers.push_back(&members[k]);
    }
    const int n = static_cast<int>(members.size());
    const Minutia mean = MeanOfMinutiae(pointers.data(), n);
    EXPECT_EQ(mean.direction, c.direction) << c.directions[0] << ", " << c.directions[1];
    EXPECT_EQ(mean.type, c.type);
    EXPECT_EQ(mean.x, 10 * (n - 1) * n / 2 / n);
    EXPECT_EQ(mean.curvature, (255 + n - 1) / n);  // 255 counts as it is
  }
}

std::vector<std::tuple<int, int, int, int>> Sorted(const Minutia* minutiae, int count) {
  std::vector<std::tuple<int, int, int, int>> list;
  for (int k = 0; k < count; ++k) {
    list.emplace_back(minutiae[k].x, minutiae[k].y, minutiae[k].direction, minutiae[k].type);
  }
  std::sort(list.begin(), list.end());
  return list;
}

TEST(Generalization, ThreeIdenticalRecordsFuseIntoThemselves) {
  ScopedContext context;
  const auto minutiae = DrawMinutiae(8);
  const auto record = Record(minutiae, 77);
  const uint8_t* records[3] = {record.data(), record.data(), record.data()};
  std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  ASSERT_EQ(EngineGeneralize(3, records, fused.data(), &size, context.get()), 0);
  ASSERT_GT(size, 0);
  EXPECT_EQ(FeaturesGetG(fused.data()), 77);
  const int32_t count = FeaturesGetMinutiaCount(fused.data());
  std::vector<Minutia> out(std::max(count, 1));
  ASSERT_EQ(FeaturesGetMinutiae(fused.data(), out.data()), 0);
  // Only minutiae confirmed by the matches survive, unchanged.
  EXPECT_GT(count, 20);
  const auto all = Sorted(minutiae.data(), static_cast<int>(minutiae.size()));
  for (const auto& m : Sorted(out.data(), count)) {
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), m));
  }
}

TEST(Generalization, ImpressionOfAnotherFingerFails) {
  ScopedContext context;
  const auto minutiae = DrawMinutiae(8);
  const auto a = Record(minutiae);
  const auto b = Record(Rotate(minutiae, 6, 250, 300));
  const auto stranger = Record(DrawMinutiae(99));
  const uint8_t* records[3] = {a.data(), b.data(), stranger.data()};
  std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  EXPECT_EQ(EngineGeneralize(3, records, fused.data(), &size, context.get()), -1);
  EXPECT_EQ(FeaturesGetMinutiaCount(fused.data()), 0);

  const uint8_t* same[3] = {a.data(), b.data(), a.data()};
  const int32_t base = EngineGeneralize(3, same, fused.data(), &size, context.get());
  EXPECT_GE(base, 0);
  EXPECT_LE(base, 2);
}

}  // namespace
}  // namespace dactyra::test
