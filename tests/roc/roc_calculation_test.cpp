#include "roc/roc_calculation.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

using test::AddFingers;
using test::DamagedRecord;
using test::EngineScope;

constexpr int32_t kSavedThreshold = 77;

class RecordingProgress : public IRocProgress {
 public:
  explicit RecordingProgress(int32_t stop_at_report = -1) : stop_at_report_(stop_at_report) {}
  void Stage(const std::string& text) override { stages.push_back(text); }
  void Total(int64_t pairs) override { total = pairs; }
  bool Progress(int64_t matched) override {
    reports.push_back(matched);
    return static_cast<int32_t>(reports.size()) != stop_at_report_;
  }

  std::vector<std::string> stages;
  int64_t total = -1;
  std::vector<int64_t> reports;

 private:
  int32_t stop_at_report_;
};

class RocCalculationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, kSavedThreshold, nullptr), 0);
  }

  static int32_t Threshold() {
    int32_t value = -1;
    EXPECT_GE(EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &value, nullptr), 0);
    return value;
  }

  // The run leaves no identification open and the threshold as it found it.
  void ExpectEngineRestored() {
    EXPECT_EQ(Threshold(), kSavedThreshold);
    const std::vector<uint8_t> probe = test::FingerRecord("A");
    EXPECT_GE(EngineIdentifyStart(probe.data(), nullptr), 0);
    EXPECT_EQ(EngineIdentifyEnd(nullptr), 0);
  }

  EngineScope engine_;
  CFingerprintStore store_;
};

using PairKey = std::tuple<int32_t, int32_t, bool>;

std::vector<PairKey> Keys(const std::vector<RocPair>& pairs) {
  std::vector<PairKey> keys;
  for (const RocPair& pair : pairs) keys.emplace_back(pair.first, pair.second, pair.genuine != 0);
  return keys;
}

using ScoreKey = std::tuple<int32_t, int64_t, int64_t>;

std::vector<ScoreKey> Counted(const RocScores& scores) {
  std::vector<ScoreKey> keys;
  for (const ScoreCount& count : scores.Counts()) {
    keys.emplace_back(count.score, count.genuine, count.impostor);
  }
  return keys;
}

RocScores ScoresOf(const std::vector<RocPair>& pairs) {
  RocScores scores;
  for (const RocPair& pair : pairs) scores.Add(pair.genuine != 0, pair.similarity);
  return scores;
}

struct ModeCase {
  RocCalculationMode mode;
  int64_t impostor;
  std::vector<PairKey> pairs;
};

// Records 0..4 of fingers A, B, A, A, B: the first records are 0 (A) and 1 (B).
TEST_F(RocCalculationTest, ModesMatchTheirPairsInIndexOrder) {
  AddFingers(store_, {"A", "B", "A", "A", "B"});
  const std::vector<ModeCase> cases = {
      {kRocMinimal, 1, {{0, 1, false}, {0, 2, true}, {0, 3, true}, {1, 4, true}, {2, 3, true}}},
      {kRocHalf,
       4,
       {{0, 1, false},
        {0, 2, true},
        {0, 3, true},
        {0, 4, false},
        {1, 2, false},
        {1, 3, false},
        {1, 4, true},
        {2, 3, true}}},
      {kRocFull,
       6,
       {{0, 1, false},
        {0, 2, true},
        {0, 3, true},
        {0, 4, false},
        {1, 2, false},
        {1, 3, false},
        {1, 4, true},
        {2, 3, true},
        {2, 4, false},
        {3, 4, false}}},
  };
  for (const ModeCase& c : cases) {
    for (int32_t threads : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << threads << " threads");
      CRocCalculation roc(store_, c.mode, threads);
      roc.KeepPairs();
      RecordingProgress progress;
      roc.Run(progress);
      EXPECT_FALSE(roc.Failed());
      EXPECT_FALSE(roc.Stopped());
      EXPECT_EQ(roc.Result(), 0);
      EXPECT_EQ(roc.RecordCount(), 5);
      EXPECT_EQ(roc.FingerCount(), 2);
      EXPECT_EQ(roc.PairCounts().genuine, 4);
      EXPECT_EQ(roc.PairCounts().impostor, c.impostor);
      EXPECT_EQ(progress.total, 4 + c.impostor);
      EXPECT_EQ(progress.stages,
                (std::vector<std::string>{"Analyzing database", "Matching database", "Done"}));
      EXPECT_EQ(Keys(roc.Pairs()), c.pairs);
      EXPECT_EQ(roc.MatchedCount(), 4 + c.impostor);
      EXPECT_EQ(Counted(roc.Scores()), Counted(ScoresOf(roc.Pairs())));
      // The records of a finger are one print; different fingers' prints do not match.
      for (const RocPair& pair : roc.Pairs()) {
        EXPECT_EQ(pair.similarity > 0, pair.genuine != 0) << pair.first << "-" << pair.second;
      }
      EXPECT_GT(roc.MatchingTime(), 0);
      ExpectEngineRestored();
    }
  }
}

// Without KeepPairs the pairs are counted by score and let go: what the curve and the report
// need is the same, and no memory is held per pair.
TEST_F(RocCalculationTest, PairsNotKeptAreCountedAlike) {
  AddFingers(store_, {"A", "B", "A", "A", "B", "C", "C"});
  CRocCalculation kept(store_, kRocFull, 2);
  kept.KeepPairs();
  CRocCalculation counted(store_, kRocFull, 3);
  RecordingProgress progress;
  kept.Run(progress);
  counted.Run(progress);
  EXPECT_TRUE(counted.Pairs().empty());
  EXPECT_EQ(counted.MatchedCount(), 21);
  EXPECT_EQ(counted.Scores().GenuineCount(), 3 + 1 + 1);
  EXPECT_EQ(Counted(counted.Scores()), Counted(ScoresOf(kept.Pairs())));
}

TEST_F(RocCalculationTest, FingerIdsAreComparedExactly) {
  AddFingers(store_, {"a", "A", "a ", "A"});
  const RocGrouping grouping = GroupRecordsByFinger(store_);
  EXPECT_EQ(grouping.fingers, (std::vector<std::string>{"a", "A", "a "}));
  EXPECT_EQ(grouping.finger_size, (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(grouping.finger_of_record, (std::vector<int32_t>{0, 1, 2, 1}));
  EXPECT_EQ(grouping.first_of_finger, (std::vector<uint8_t>{1, 1, 1, 0}));
}

TEST_F(RocCalculationTest, SmallStoresHaveTheirPairCounts) {
  struct Case {
    std::vector<std::string> fingers;
    int64_t genuine, minimal, half, full;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0, 0, 0},
      {{"A"}, 0, 0, 0, 0},
      {{"A", "A", "A"}, 3, 0, 0, 0},
      {{"A", "B", "C", "D"}, 0, 6, 6, 6},
      {{"A", "B", "A", "C", "B", "A"}, 4, 3, 3 * 2 - 0 + 2 * 2 - 1 + 1 * 2 - 2, 11},
  };
  for (const Case& c : cases) {
    CFingerprintStore store;
    AddFingers(store, c.fingers);
    const RocGrouping grouping = GroupRecordsByFinger(store);
    const int64_t expected[] = {c.minimal, c.half, c.full};
    for (RocCalculationMode mode : {kRocMinimal, kRocHalf, kRocFull}) {
      const RocPairCounts counts = CountRocPairs(grouping, mode);
      EXPECT_EQ(counts.genuine, c.genuine);
      EXPECT_EQ(counts.impostor, expected[mode]) << c.fingers.size() << " records, mode " << mode;
      // The pairs the mode selects are exactly the counted ones.
      int64_t selected = 0;
      for (int32_t a = 0; a < grouping.RecordCount(); ++a) {
        for (int32_t b = a + 1; b < grouping.RecordCount(); ++b) {
          selected += IsRocPairMatched(grouping, mode, a, b) ? 1 : 0;
        }
      }
      EXPECT_EQ(selected, counts.Total());
    }
  }
}

TEST(RocPairCountTest, CountsPastThirtyTwoBits) {
  // 70,000 records of different fingers, then 70,000 records of two fingers.
  RocGrouping distinct;
  for (int32_t r = 0; r < 70000; ++r) {
    distinct.fingers.push_back(std::to_string(r));
    distinct.finger_size.push_back(1);
    distinct.finger_of_record.push_back(r);
    distinct.first_of_finger.push_back(1);
  }
  EXPECT_EQ(CountRocPairs(distinct, kRocFull).impostor, 2449965000LL);
  EXPECT_EQ(CountRocPairs(distinct, kRocMinimal).impostor, 2449965000LL);
  EXPECT_EQ(CountRocPairs(distinct, kRocHalf).impostor, 2449965000LL);

  RocGrouping two;
  two.fingers = {"A", "B"};
  two.finger_size = {35000, 35000};
  for (int32_t r = 0; r < 70000; ++r) {
    two.finger_of_record.push_back(r % 2);
    two.first_of_finger.push_back(r < 2 ? 1 : 0);
  }
  EXPECT_EQ(CountRocPairs(two, kRocFull).genuine, 2 * (35000LL * 34999 / 2));
  EXPECT_EQ(CountRocPairs(two, kRocFull).Total(), 70000LL * 69999 / 2);
}

TEST_F(RocCalculationTest, EmptyStoreMatchesNothing) {
  CRocCalculation roc(store_, kRocFull, 2);
  roc.KeepPairs();
  RecordingProgress progress;
  roc.Run(progress);
  EXPECT_FALSE(roc.Failed());
  EXPECT_EQ(roc.RecordCount(), 0);
  EXPECT_EQ(roc.FingerCount(), 0);
  EXPECT_EQ(roc.PairCounts().Total(), 0);
  EXPECT_TRUE(roc.Pairs().empty());
  ExpectEngineRestored();
}

// Stop answered at the third report keeps the first three pairs, as matched in order.
TEST_F(RocCalculationTest, StopKeepsThePairsMatchedSoFarAndRestoresTheEngine) {
  AddFingers(store_, {"A", "B", "A", "A", "B"});
  for (int32_t threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    CRocCalculation roc(store_, kRocFull, threads);
    roc.KeepPairs();
    roc.SetReportPeriod(std::chrono::milliseconds(-1));
    RecordingProgress progress(3);
    roc.Run(progress);
    EXPECT_TRUE(roc.Stopped());
    EXPECT_FALSE(roc.Failed());
    EXPECT_EQ(roc.Result(), 0);
    EXPECT_EQ(progress.reports, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Keys(roc.Pairs()), (std::vector<PairKey>{{0, 1, false}, {0, 2, true}, {0, 3, true}}));
    EXPECT_EQ(progress.stages.back(), "Done");
    ExpectEngineRestored();
  }
}

// A record the matcher refuses ends the run: as a candidate after the pairs before it, as
// the first probe at once.
TEST_F(RocCalculationTest, EngineErrorEndsTheRunAndRestoresTheEngine) {
  struct Case {
    int32_t damaged;
    std::vector<PairKey> kept;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {3, {{0, 1, false}, {0, 2, true}}},
      {4, {{0, 1, false}, {0, 2, true}, {0, 3, true}}},
  };
  const std::vector<std::string> fingers = {"A", "B", "A", "A", "B"};
  for (const Case& c : cases) {
    CFingerprintStore store;
    for (int32_t r = 0; r < 5; ++r) {
      const std::vector<uint8_t> record =
          r == c.damaged ? DamagedRecord() : test::FingerRecord(fingers[r]);
      store.AddRecord(r + 1, record.data(), static_cast<uint32_t>(record.size()), fingers[r].data(),
                      static_cast<uint32_t>(fingers[r].size()));
    }
    for (int32_t threads : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "damaged " << c.damaged << ", " << threads << " threads");
      CRocCalculation roc(store, kRocFull, threads);
      roc.KeepPairs();
      RecordingProgress progress;
      roc.Run(progress);
      EXPECT_TRUE(roc.Failed());
      EXPECT_EQ(roc.Result(), DACTYRA_E_FEATURES_FORMAT);
      EXPECT_EQ(Keys(roc.Pairs()), c.kept);
      EXPECT_EQ(progress.stages.back(), "Done");
      ExpectEngineRestored();
    }
  }
}

TEST_F(RocCalculationTest, NoEngineFailsTheRun) {
  AddFingers(store_, {"A", "A"});
  EngineFinalize();
  CRocCalculation roc(store_, kRocFull, 2);
  roc.KeepPairs();
  RecordingProgress progress;
  roc.Run(progress);
  EngineInitialize();
  EXPECT_TRUE(roc.Failed());
  EXPECT_EQ(roc.Result(), DACTYRA_E_NOT_INITIALIZED);
  EXPECT_TRUE(roc.Pairs().empty());
}

}  // namespace
}  // namespace dactyra
