// The pairs a table keeps: every pair of minutiae whose length lies in the table's range, and
// no other, whatever the order of the minutiae (rows of minutiae sorted by y stop early).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "common/vector_switch.h"
#include "match/geometry.h"
#include "match/pair_table.h"

namespace dactyra {
namespace {

using PairKey = std::tuple<int, int, int>;  // first, second, length

// Every pair i < j whose length is within [min_length, max_length], by brute force.
std::vector<PairKey> PairsInRange(const FeaturesData& data, int min_length, int max_length) {
  std::vector<PairKey> pairs;
  for (int i = 0; i < data.minutia_count; ++i) {
    for (int j = i + 1; j < data.minutia_count; ++j) {
      const Minutia& a = data.minutiae[i];
      const Minutia& b = data.minutiae[j];
      const int length = PairDistance(b.x - a.x, b.y - a.y);
      if (length >= min_length && length <= max_length) pairs.emplace_back(i, j, length);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<PairKey> TablePairs(const PairTable& table) {
  std::vector<PairKey> pairs;
  for (const Pair& pair : table.pairs) pairs.emplace_back(pair.first, pair.second, pair.length);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

class VectorSwitchRestorer {
 public:
  ~VectorSwitchRestorer() { UseVectorInstructions(true); }
};

TEST(PairTableTest, KeepsExactlyThePairsInRangeSortedOrNot) {
  VectorSwitchRestorer restore;
  std::mt19937 random(29);
  auto data = std::make_unique<FeaturesData>();
  struct Shape {
    int count;
    int spread;  // of the coordinates
    bool sorted_by_y;
  };
  // Sorted rows with many equal y values and wide gaps, unsorted ones, and sizes around the
  // vector blocks of four.
  const Shape shapes[] = {{40, 400, true}, {40, 400, false}, {7, 90, true},
                          {33, 60, true},  {60, 2000, true}, {5, 30, false}};
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 20; ++trial) {
      data->minutia_count = shape.count;
      for (int k = 0; k < shape.count; ++k) {
        Minutia& m = data->minutiae[k];
        m = Minutia{};
        m.x = static_cast<int32_t>(random() % shape.spread);
        m.y = static_cast<int32_t>(random() % (shape.spread / 4 + 1)) * 4;
        m.direction = static_cast<uint8_t>(random() % 240);
      }
      if (shape.sorted_by_y) {
        std::stable_sort(data->minutiae, data->minutiae + shape.count,
                         [](const Minutia& a, const Minutia& b) { return a.y < b.y; });
      }
      PairTableShape table_shape;
      table_shape.min_length = 20;
      table_shape.max_length = 60 + trial % 3;
      const auto expected = PairsInRange(*data, 20, table_shape.max_length);
      for (const bool vector : {true, false}) {
        UseVectorInstructions(vector);
        PairTableScratch scratch;
        PairTable table;
        BuildPairTable(*data, table_shape, scratch, table);
        EXPECT_EQ(TablePairs(table), expected)
            << shape.count << " minutiae, sorted " << shape.sorted_by_y << ", vector " << vector;
      }
    }
  }
}

}  // namespace
}  // namespace dactyra
