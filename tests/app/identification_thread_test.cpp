// The identification thread on its own: which records it matches, in what order, and which
// one it names best.
#include <gtest/gtest.h>

#include <vector>

#include "app/identification_thread.h"
#include "base/event_loop.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "facade/unpacked_features.h"
#include "imaging/gray_image.h"

namespace dactyra::test {
namespace {

std::vector<uint8_t> Extract(const std::string& name) {
  CGrayImage image;
  EXPECT_TRUE(image.LoadFromFile(std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png"));
  std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
  int32_t size = 0;
  EXPECT_GE(EngineExtract(image.Width(), image.Height(), image.Pixels(), 500, record.data(), &size,
                          nullptr),
            0);
  record.resize(static_cast<size_t>(size));
  return record;
}

struct SearchRun {
  int32_t result = 0;
  int32_t best = -1;
  int32_t compared = 0;
  int32_t total = -1;
  int32_t messages = 0;
  std::vector<int32_t> indexes;
  std::vector<int32_t> similarities;
  std::vector<int32_t> results;
};

SearchRun Identify(const std::vector<uint8_t>& query, const CFingerprintStore& store, bool use_g,
                   int32_t percent, bool match_all, bool silent = false) {
  SearchRun run;
  bool finished = false;
  CEventLoop loop([&](const ThreadMessage& message) -> intptr_t {
    ++run.messages;
    if (message.id == kMsgThreadFinished) {
      finished = true;
    } else if (message.id == kMsgIdentificationResults && message.first == 0) {
      run.total = static_cast<int32_t>(message.second);
    } else if (message.id == kMsgIdentificationResults) {
      const auto& batch = *reinterpret_cast<const IdentificationBatch*>(message.second);
      EXPECT_LE(batch.count, IdentificationBatch::kCapacity);
      for (int32_t i = 0; i < batch.count; ++i) {
        run.indexes.push_back(batch.record_index[i]);
        run.results.push_back(batch.match_result[i]);
        run.similarities.push_back(batch.similarity[i]);
      }
    }
    return 1;
  });
  CIdentificationThread thread(&loop, query.data(), static_cast<int32_t>(query.size()), store,
                               use_g, percent, match_all);
  thread.SetSilent(silent);
  thread.Resume();
  while (!finished) loop.ProcessOne(std::chrono::milliseconds(100));
  run.result = thread.Result();
  run.best = thread.BestIndex();
  run.compared = thread.Compared();
  return run;
}

class IdentificationThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(EngineInitialize(), 0); }
  void TearDown() override { EngineFinalize(); }
};

TEST_F(IdentificationThreadTest, ShareOfTheStoreMatched) {
  const auto query = Extract("101_1");
  const auto filler = Extract("103_1");
  CFingerprintDatabase store;
  for (int32_t i = 0; i < 300; ++i) {
    store.AddRecord(filler.data(), static_cast<uint32_t>(filler.size()), "other");
  }
  struct Case {
    bool use_g;
    int32_t percent;
    int32_t compared;
  };
  // The G walk matches at most limit + 1 records; without G the percent is not used.
  const Case cases[] = {{true, 10, 31}, {true, 0, 1}, {true, 100, 300}, {false, 10, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use_g << " " << c.percent);
    const SearchRun run = Identify(query, store, c.use_g, c.percent, true);
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.best, -1);
    EXPECT_EQ(run.compared, c.compared);
    EXPECT_EQ(static_cast<int32_t>(run.indexes.size()), c.compared);
    EXPECT_EQ(run.total, 300);
  }
  const SearchRun in_order = Identify(query, store, false, 100, true);
  for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(in_order.indexes[static_cast<size_t>(i)], i);
}

TEST_F(IdentificationThreadTest, FirstOrBestMatch) {
  const auto query = Extract("101_1");
  CFingerprintDatabase store;
  for (const char* name : {"103_1", "101_3", "101_2", "101_3"}) {
    const auto record = Extract(name);
    store.AddRecord(record.data(), static_cast<uint32_t>(record.size()), name);
  }
  const SearchRun first = Identify(query, store, false, 100, false);
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(first.best, 1);
  EXPECT_EQ(first.compared, 2);

  const SearchRun all = Identify(query, store, false, 100, true);
  ASSERT_EQ(all.result, 0);
  ASSERT_EQ(all.compared, 4);
  // The highest similarity wins; of equal ones (records 1 and 3 are the same) the earlier.
  int32_t expected = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (all.results[static_cast<size_t>(i)] >= 0 &&
        (expected < 0 || all.similarities[static_cast<size_t>(i)] >
                             all.similarities[static_cast<size_t>(expected)])) {
      expected = i;
    }
  }
  EXPECT_EQ(all.best, expected);
  EXPECT_NE(all.best, 3);
}

TEST_F(IdentificationThreadTest, SilentSearchSendsOnlyItsEnd) {
  const auto query = Extract("101_1");
  CFingerprintDatabase store;
  const auto filler = Extract("103_1");
  for (int32_t i = 0; i < 1200; ++i) {
    store.AddRecord(filler.data(), static_cast<uint32_t>(filler.size()), "other");
  }
  store.AddRecord(query.data(), static_cast<uint32_t>(query.size()), "self");
  const SearchRun run = Identify(query, store, false, 100, false, true);
  EXPECT_EQ(run.messages, 1);
  EXPECT_EQ(run.best, 1200);
  EXPECT_EQ(run.compared, 1201);
}

TEST_F(IdentificationThreadTest, EmptyStoreAndEngineErrors) {
  const auto query = Extract("101_1");
  CFingerprintDatabase store;
  const SearchRun empty = Identify(query, store, true, 100, false);
  EXPECT_EQ(empty.result, -1);
  EXPECT_EQ(empty.compared, 0);

  std::vector<uint8_t> broken(16, 0xff);
  const SearchRun bad = Identify(broken, store, false, 100, false);
  EXPECT_LT(bad.result, -1);
}

}  // namespace
}  // namespace dactyra::test
