// The in-memory record store: getters, growth of the record arrays, the G walk, the heap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_store.h"
#include "database/so_heap.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

using test::MakeFeatures;

int32_t Add(CFingerprintStore& store, uint8_t g, const std::string& finger_id = "f",
            int32_t record_id = 0) {
  const std::vector<uint8_t> features = MakeFeatures(g, static_cast<int>(store.GetRecordCount()));
  return store.AddRecord(record_id, features.data(), static_cast<uint32_t>(features.size()),
                         finger_id.data(), static_cast<uint32_t>(finger_id.size()));
}

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CException& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(RecordStore, EmptyStoreHasNoRecordsAndAnEmptyWalk) {
  CFingerprintStore store;
  EXPECT_EQ(store.GetRecordCount(), 0);
  const char* kOutOfBounds = "Database record index out of bounds";
  EXPECT_EQ(ErrorOf([&] { store.GetRecordId(0); }), kOutOfBounds);
  EXPECT_EQ(ErrorOf([&] { store.GetFeatures(0); }), kOutOfBounds);
  EXPECT_EQ(ErrorOf([&] { store.GetFingerId(0); }), kOutOfBounds);
  EXPECT_EQ(ErrorOf([&] { store.GetRecordId(-1); }), kOutOfBounds);
  GCursor cursor;
  const std::vector<uint8_t> query = MakeFeatures(100);
  store.StartGSearch(query.data(), &cursor);
  EXPECT_EQ(store.NextGCandidate(&cursor), -1);
}

TEST(RecordStore, KeepsCopiesOfWhatWasAdded) {
  CFingerprintStore store;
  const std::vector<uint8_t> features = MakeFeatures(42, 5);
  std::vector<uint8_t> caller_copy = features;
  const std::string sixty(60, 'x');
  const int32_t index =
      store.AddRecord(17, caller_copy.data(), static_cast<uint32_t>(caller_copy.size()),
                      sixty.data(), static_cast<uint32_t>(sixty.size()));
  caller_copy.assign(caller_copy.size(), 0);  // the store must not point into the caller's
  EXPECT_EQ(index, 0);
  EXPECT_EQ(store.GetRecordId(0), 17);
  EXPECT_EQ(store.GetFingerId(0), std::string(50, 'x'));
  ASSERT_EQ(store.GetFeaturesLength(0), features.size());
  EXPECT_EQ(std::memcmp(store.GetFeatures(0), features.data(), features.size()), 0);
  EXPECT_EQ(ErrorOf([&] { store.GetRecordId(1); }), "Database record index out of bounds");
}

TEST(RecordStore, RefusesInvalidAndOverLongRecordsWithoutAddingThem) {
  CFingerprintStore store;
  std::vector<uint8_t> invalid(64, 0xFF);
  EXPECT_EQ(ErrorOf([&] { store.AddRecord(0, invalid.data(), 64, "a", 1); }),
            "Dactyra error:\n\tCode = -3000\n\tDescription = Invalid features format");
  std::vector<uint8_t> long_record = MakeFeatures(7);
  long_record.resize(10001);
  EXPECT_EQ(ErrorOf([&] { store.AddRecord(0, long_record.data(), 10001, "a", 1); }),
            "Can not add record to the database");
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_EQ(store.GetBucketCount(7), 0);
}

TEST(RecordStore, BucketsGrowByDoublingThenBy1024) {
  CFingerprintStore store;
  for (int i = 0; i < 3; ++i) Add(store, 9);
  EXPECT_EQ(store.GetBucketCapacity(9), 4);
  for (int i = 3; i < 1024; ++i) Add(store, 9);
  EXPECT_EQ(store.GetBucketCapacity(9), 1024);
  Add(store, 9);
  EXPECT_EQ(store.GetBucketCapacity(9), 2048);
  EXPECT_EQ(store.GetRecordCount(), 1025);
  EXPECT_EQ(store.GetRecordCapacity(), 2048);
}

TEST(RecordStore, EmptyingStartsIndexesAgainAtZero) {
  CFingerprintStore store;
  Add(store, 1);
  Add(store, 2);
  store.ClearRecords();
  EXPECT_EQ(store.GetRecordCount(), 0);
  EXPECT_EQ(store.GetRecordCapacity(), 0);
  EXPECT_EQ(store.GetMemoryUsage(), 0u);
  EXPECT_EQ(Add(store, 3, "again"), 0);
  EXPECT_EQ(store.GetFingerId(0), "again");
}

struct WalkCase {
  const char* name;
  int query_g;
  std::vector<int> record_gs;   // added in this order
  std::vector<int> visited_gs;  // G of each record the walk returns, in order
};

class GWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(GWalk, VisitsRecordsInOrderOfClosenessOfG) {
  const WalkCase& c = GetParam();
  CFingerprintStore store;
  for (size_t i = 0; i < c.record_gs.size(); ++i) {
    Add(store, static_cast<uint8_t>(c.record_gs[i]), std::to_string(i));
  }
  const std::vector<uint8_t> query = MakeFeatures(static_cast<uint8_t>(c.query_g));
  GCursor cursor;
  store.StartGSearch(query.data(), &cursor);
  std::vector<int> visited;
  std::vector<int> indexes;
  for (int32_t index; (index = store.NextGCandidate(&cursor)) != -1;) {
    ASSERT_LT(visited.size(), c.record_gs.size() + 1) << "the walk does not end";
    visited.push_back(c.record_gs[static_cast<size_t>(index)]);
    indexes.push_back(index);
  }
  store.EndGSearch(&cursor);
  EXPECT_EQ(visited, c.visited_gs);
  EXPECT_EQ(store.NextGCandidate(&cursor), -1) << "an ended walk stays ended";
  // Within a bucket, records come in order of addition.
  for (size_t i = 1; i < indexes.size(); ++i) {
    if (visited[i] == visited[i - 1]) {
      EXPECT_LT(indexes[i - 1], indexes[i]);
    }
  }
}

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> values;
  for (int v = from; step > 0 ? v <= to : v >= to; v += step) values.push_back(v);
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    RecordStore, GWalk,
    testing::Values(WalkCase{"Around100", 100, {103, 98, 100, 101, 100}, {100, 100, 101, 98, 103}},
                    WalkCase{"FromZeroUpwards", 0, Range(254, 0, -1), Range(0, 254, 1)},
                    WalkCase{"From254Downwards", 254, Range(0, 254, 1), Range(254, 0, -1)},
                    WalkCase{"Bucket255OnlyFromItself", 200, {255, 199, 255}, {199}},
                    WalkCase{"From255", 255, {255, 0, 254, 255}, {255, 255, 254, 0}},
                    WalkCase{"NearTheTop", 250, {253, 240, 254, 251}, {251, 253, 254, 240}},
                    WalkCase{"NearTheBottom", 3, {0, 10, 5, 1}, {5, 1, 0, 10}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST(SOHeap, PrefixesEachAllocationWithItsSizeAndFillsBlocksFirstFit) {
  SOHeap heap(300);
  EXPECT_EQ(heap.Allocate(0), nullptr);
  EXPECT_EQ(heap.GetBlockCount(), 0);
  auto* first = static_cast<uint8_t*>(heap.Allocate(0x0102));  // 258 + 2 of 300
  EXPECT_EQ(first[-2], 0x02);
  EXPECT_EQ(first[-1], 0x01);
  auto* second = static_cast<uint8_t*>(heap.Allocate(100));  // needs a new block
  EXPECT_EQ(heap.GetBlockCount(), 2);
  auto* third = static_cast<uint8_t*>(heap.Allocate(38));  // fills block 0 exactly
  EXPECT_EQ(third, first + 0x0102 + 2);
  EXPECT_EQ(heap.GetUsed(0), 300u);
  EXPECT_EQ(heap.GetUsed(1), 102u);
  EXPECT_NE(second, nullptr);
}

TEST(SOHeap, RefusesThe1025thBlockAndStartsOverWhenFreed) {
  SOHeap heap(10);
  for (int i = 0; i < SOHeap::kMaxBlockCount; ++i) ASSERT_NE(heap.Allocate(8), nullptr);
  EXPECT_EQ(ErrorOf([&] { heap.Allocate(8); }), "SOHeap: max block count riched");
  EXPECT_EQ(heap.GetBlockCount(), SOHeap::kMaxBlockCount);
  heap.FreeAll();
  EXPECT_EQ(heap.GetBlockCount(), 0);
  EXPECT_NE(heap.Allocate(8), nullptr);
}

}  // namespace
}  // namespace dactyra
