#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <tuple>
#include <vector>

#include "matching/parallel_matching.h"
#include "tests/match/match_test_prints.h"
#include "tests/matching/elapsed_agreement.h"
#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

using test::DrawMinutiae;
using test::EngineScope;
using test::Record;

// Keeps every batch; can stop at a chosen one.
class RecordingReport : public IIdentificationReport {
 public:
  explicit RecordingReport(int32_t stop_at_batch = -1) : stop_at_batch_(stop_at_batch) {}
  void Started(int32_t record_count) override { started = record_count; }
  bool Results(const IdentificationItem* items, int32_t count) override {
    batches.emplace_back(items, items + count);
    return static_cast<int32_t>(batches.size()) != stop_at_batch_;
  }
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Items() const {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> all;
    for (const auto& batch : batches) {
      for (const IdentificationItem& item : batch) {
        all.emplace_back(item.index, item.result, item.similarity);
      }
    }
    return all;
  }

  int32_t started = -1;
  std::vector<std::vector<IdentificationItem>> batches;

 private:
  int32_t stop_at_batch_;
};

// The walk of one thread on the global context, step by step as the identification
// thread does it.
struct Reference {
  IdentificationOutcome outcome;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> items;
};

Reference WalkOnOneThread(const CFingerprintStore& store, const uint8_t* probe, bool use_g,
                          int32_t percent, bool match_all) {
  Reference reference;
  reference.outcome.result = EngineIdentifyStart(probe, nullptr);
  if (reference.outcome.result < 0) return reference;
  GCursor cursor;
  if (use_g) store.StartGSearch(probe, &cursor);
  const int64_t limit = int64_t{store.GetRecordCount()} * percent / 100;
  int32_t next_plain = 0;
  for (;;) {
    int32_t candidate;
    if (use_g) {
      candidate = reference.outcome.compared > limit ? -1 : store.NextGCandidate(&cursor);
    } else {
      candidate = next_plain < store.GetRecordCount() ? next_plain++ : -1;
    }
    if (candidate < 0) break;
    MatchDetails details{};
    details.size = DACTYRA_MATCH_DETAILS_SMALL;
    const int32_t result = EngineIdentifyNext(store.GetFeatures(candidate), &details, nullptr);
    reference.items.emplace_back(candidate, result, details.similarity);
    ++reference.outcome.compared;
    if (result >= 0 && (reference.outcome.best_index < 0 ||
                        details.similarity > reference.outcome.best_similarity)) {
      reference.outcome.best_index = candidate;
      reference.outcome.best_similarity = details.similarity;
      if (!match_all) break;
    }
  }
  EngineIdentifyEnd(nullptr);
  reference.outcome.result = reference.outcome.best_index >= 0 ? 0 : -1;
  return reference;
}

class ParallelIdentificationTest : public ::testing::Test {
 protected:
  // `count` records with G values around 100: drawn prints that do not match the probe,
  // every 23rd a copy of the probe's print with some minutiae replaced (the more replaced,
  // the lower the similarity; two full copies tie), and one damaged record.
  void Fill(int32_t count) {
    probe_minutiae_ = DrawMinutiae(4242);
    probe_ = Record(probe_minutiae_, 100);
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t g = static_cast<uint8_t>(90 + (i * 7) % 21);
      std::vector<uint8_t> record;
      if (i == 57) {
        record = test::DamagedRecord(g);
      } else if (i % 23 == 5) {
        std::vector<Minutia> minutiae = probe_minutiae_;
        const std::vector<Minutia> other = DrawMinutiae(9000 + i);
        const int replaced = (i / 23) % 5 * 4;
        for (int k = 0; k < replaced; ++k) minutiae[k] = other[k];
        record = Record(minutiae, g);
      } else {
        record = Record(DrawMinutiae(1000 + i), g);
      }
      store_.AddRecord(i + 1, record.data(), static_cast<uint32_t>(record.size()), "F", 1);
    }
  }

  // The probe against every record in order of addition, the best kept, on two threads.
  IdentificationRequest EveryRecordOnTwoThreads() const {
    IdentificationRequest request;
    request.probe = probe_.data();
    request.store = &store_;
    request.use_g = false;
    request.match_all = true;
    request.thread_count = 2;
    return request;
  }

  EngineScope engine_;
  CFingerprintStore store_;
  std::vector<Minutia> probe_minutiae_;
  std::vector<uint8_t> probe_;
};

TEST_F(ParallelIdentificationTest, GivesTheResultsOfOneThread) {
  Fill(300);
  ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 40, nullptr), 0);
  struct Case {
    bool use_g;
    int32_t percent;
    bool match_all;
  };
  const std::vector<Case> cases = {
      {true, 100, false}, {true, 100, true}, {true, 10, true},
      {true, 0, false},   {false, 50, true}, {false, 100, false},
  };
  for (const Case& c : cases) {
    const Reference reference =
        WalkOnOneThread(store_, probe_.data(), c.use_g, c.percent, c.match_all);
    if (c.percent == 100) {
      ASSERT_GE(reference.outcome.best_index, 0);
    }
    for (int32_t threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "G " << c.use_g << ", " << c.percent << " %, all "
                                      << c.match_all << ", " << threads << " threads");
      IdentificationRequest request;
      request.probe = probe_.data();
      request.store = &store_;
      request.use_g = c.use_g;
      request.percent = c.percent;
      request.match_all = c.match_all;
      request.thread_count = threads;
      RecordingReport report;
      const IdentificationOutcome outcome = IdentifyInParallel(request, report);
      EXPECT_EQ(report.started, 300);
      EXPECT_EQ(outcome.result, reference.outcome.result);
      EXPECT_EQ(outcome.best_index, reference.outcome.best_index);
      EXPECT_EQ(outcome.best_similarity, reference.outcome.best_similarity);
      EXPECT_EQ(outcome.compared, reference.outcome.compared);
      EXPECT_FALSE(outcome.stopped);
      EXPECT_EQ(report.Items(), reference.items);
      for (const auto& batch : report.batches) {
        EXPECT_LE(batch.size(), static_cast<size_t>(kIdentificationBatchSize));
      }
      EXPECT_GT(outcome.matching_time, 0);
    }
  }
}

// 2,500 records without G: batches of 1000, 1000 and 500 unless a report falls due first;
// a false answer to the first batch ends the search there.
TEST_F(ParallelIdentificationTest, BatchesInOrderAndStop) {
  Fill(2500);
  const Reference reference = WalkOnOneThread(store_, probe_.data(), false, 100, true);
  IdentificationRequest request = EveryRecordOnTwoThreads();
  RecordingReport report;
  const IdentificationOutcome outcome = IdentifyInParallel(request, report);
  EXPECT_EQ(report.Items(), reference.items);
  EXPECT_EQ(outcome.best_index, reference.outcome.best_index);
  EXPECT_GE(report.batches.size(), 3u);

  RecordingReport stopping(1);
  const IdentificationOutcome stopped = IdentifyInParallel(request, stopping);
  EXPECT_TRUE(stopped.stopped);
  ASSERT_EQ(stopping.batches.size(), 1u);
  EXPECT_EQ(stopped.compared, static_cast<int64_t>(stopping.batches[0].size()));
  EXPECT_LT(stopped.compared, 2500);
  // The best of the records compared before the stop.
  int32_t best = -1, best_similarity = 0;
  for (const IdentificationItem& item : stopping.batches[0]) {
    if (item.result >= 0 && (best < 0 || item.similarity > best_similarity)) {
      best = item.index;
      best_similarity = item.similarity;
    }
  }
  EXPECT_EQ(stopped.best_index, best);

  std::atomic<bool> stop{true};
  request.stop = &stop;
  RecordingReport flagged;
  const IdentificationOutcome flagged_outcome = IdentifyInParallel(request, flagged);
  EXPECT_TRUE(flagged_outcome.stopped);
  EXPECT_TRUE(flagged.batches.empty());
  // The caller's own context is free for the next identification.
  EXPECT_GE(EngineIdentifyStart(probe_.data(), nullptr), 0);
  EXPECT_EQ(EngineIdentifyEnd(nullptr), 0);
}

TEST_F(ParallelIdentificationTest, EmptyStoreAndRefusedProbe) {
  const std::vector<uint8_t> probe = Record(DrawMinutiae(1), 100);
  IdentificationRequest request;
  request.probe = probe.data();
  request.store = &store_;
  request.thread_count = 2;
  RecordingReport report;
  IdentificationOutcome outcome = IdentifyInParallel(request, report);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_EQ(outcome.compared, 0);
  EXPECT_EQ(report.started, 0);
  // The search is done at once and says so with an empty batch.
  ASSERT_EQ(report.batches.size(), 1u);
  EXPECT_TRUE(report.batches[0].empty());

  Fill(10);
  const std::vector<uint8_t> damaged = test::DamagedRecord();
  request.probe = damaged.data();
  RecordingReport refused;
  outcome = IdentifyInParallel(request, refused);
  EXPECT_EQ(outcome.result, DACTYRA_E_FEATURES_FORMAT);
  EXPECT_EQ(refused.started, -1);
  EXPECT_TRUE(refused.batches.empty());
}

// The store's prepared candidates follow the matching parameters: every identification after
// a change of speed, mode or profile, or after records were added, gives what a fresh context
// matching the records themselves gives.
TEST_F(ParallelIdentificationTest, PreparedCandidatesFollowSpeedAndMode) {
  Fill(120);
  ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr), 0);
  ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr), 0);
  struct Step {
    const char* why;
    int32_t mode;
    int32_t speed;
    int32_t added;          // records added before the identification
    bool rebuilt;           // the set before does not fit: a new one is built
    bool accurate = false;  // the accurate matching profile
  };
  constexpr int32_t kHigh = DACTYRA_SPEED_HIGH, kLow = DACTYRA_SPEED_LOW;
  const Step steps[] = {
      {"General at High, the set the first search builds", 0, kHigh, 0, true},
      {"speed Low: longer pairs", 0, kLow, 0, true},
      {"General Old, the limited mode, at Low", 1, kLow, 0, true},
      {"General Old at High: other pair limits, the same pair lengths", 1, kHigh, 0, false},
      {"records added: prepared onto the set kept", 1, kHigh, 30, false},
      {"FVC 2004 DB4: other tolerances, the same pair lengths", 200404, kHigh, 0, false},
      {"back to General at High", 0, kHigh, 7, true},
      {"the accurate profile: the records' nearest neighbours prepared", 0, kHigh, 0, true, true},
      {"records added under the accurate profile: prepared onto the set kept", 0, kHigh, 5, false,
       true},
      {"back to the standard profile", 0, kHigh, 0, true},
  };
  std::shared_ptr<const CPreparedCandidates> before;
  int32_t next_id = 1000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MODE, step.mode, nullptr), 0);
    ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, step.speed, nullptr), 0);
    ASSERT_GE(EngineSetParameter(
                  DACTYRA_PARAM_MATCHING_PROFILE,
                  step.accurate ? DACTYRA_PROFILE_ACCURATE : DACTYRA_PROFILE_STANDARD, nullptr),
              0);
    for (int32_t k = 0; k < step.added; ++k) {
      const std::vector<uint8_t> record = Record(DrawMinutiae(next_id), 100);
      store_.AddRecord(next_id++, record.data(), static_cast<uint32_t>(record.size()), "A", 1);
    }
    RecordingReport report;
    IdentifyInParallel(EveryRecordOnTwoThreads(), report);

    // A fresh context with the same parameters, matching every record itself.
    EngineContext* fresh = nullptr;
    ASSERT_EQ(EngineCreateContext(nullptr, &fresh), 0);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> expected;
    ASSERT_EQ(EngineIdentifyStart(probe_.data(), fresh), 0);
    for (int32_t r = 0; r < store_.GetRecordCount(); ++r) {
      MatchDetails details{};
      details.size = DACTYRA_MATCH_DETAILS_SMALL;
      const int32_t result = EngineIdentifyNext(store_.GetFeatures(r), &details, fresh);
      expected.emplace_back(r, result, details.similarity);
    }
    EngineIdentifyEnd(fresh);
    EngineFreeContext(fresh);
    EXPECT_EQ(report.Items(), expected);

    // The search went through blocks that fit, one for every record but the damaged one.
    const auto prepared = store_.PreparedCandidates(nullptr, 1);
    EXPECT_TRUE(prepared->Fits(nullptr));
    ASSERT_EQ(prepared->Count(), store_.GetRecordCount());
    for (int32_t r = 0; r < prepared->Count(); ++r) {
      EXPECT_EQ(prepared->Block(r) == nullptr, r == 57) << "record " << r;
    }
    if (before) {
      EXPECT_EQ(!before->Fits(nullptr), step.rebuilt);
    }
    before = prepared;
  }
}

// The matching time is the clock's: with several threads matching side by side it agrees
// with the time the identification took (the durations of the calls would add up to about
// that time times the thread count), and never exceeds it.
TEST_F(ParallelIdentificationTest, MatchingTimeIsTheElapsedTimeOfTheMatching) {
  // Enough records that the matching is most of the run: 300 drawn ones a hundred times.
  constexpr int32_t kDrawn = 300;
  constexpr int32_t kCopies = 100;
  constexpr int32_t kRecords = kDrawn * kCopies;
  Fill(kDrawn);
  for (int32_t copy = 1; copy < kCopies; ++copy) {
    for (int32_t i = 0; i < kDrawn; ++i) {
      store_.AddRecord(copy * kDrawn + i + 1, store_.GetFeatures(i), store_.GetFeaturesLength(i),
                       "F", 1);
    }
  }
  // Prepared first, as a database open prepares its records: the search then only matches.
  store_.PreparedCandidates(nullptr, 1);
  for (int32_t threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    IdentificationRequest request;
    request.probe = probe_.data();
    request.store = &store_;
    request.use_g = false;
    request.match_all = true;
    request.thread_count = threads;
    RecordingReport report;
    const auto start = std::chrono::steady_clock::now();
    const IdentificationOutcome outcome = IdentifyInParallel(request, report);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(outcome.compared, kRecords);
    EXPECT_LE(outcome.matching_time, elapsed);
    EXPECT_GE(outcome.matching_time, test::kElapsedAgreement * elapsed);
  }
}

// A store that may take its last record back, as a database whose write failed does.
class TakingBackStore : public CFingerprintStore {
 public:
  using CFingerprintStore::RemoveLastRecord;
};

// A record taken back after its block was prepared, and another added in its place: the
// next search prepares the new one instead of lending it the old block.
TEST(PreparedCandidatesTest, ARecordTakenBackLeavesNoBlockForTheNextOne) {
  EngineScope engine;
  ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr), 0);
  ASSERT_GE(EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr), 0);
  TakingBackStore store;
  const std::vector<uint8_t> probe = Record(DrawMinutiae(7000), 100);
  auto add = [&](uint32_t seed) {
    const std::vector<uint8_t> record = Record(DrawMinutiae(seed), 100);
    store.AddRecord(static_cast<int32_t>(seed), record.data(), static_cast<uint32_t>(record.size()),
                    "F", 1);
  };
  for (uint32_t seed = 7001; seed <= 7010; ++seed) add(seed);
  store.PreparedCandidates(nullptr, 1);
  store.RemoveLastRecord();
  add(7000);  // the probe's own print: a match far above the others

  IdentificationRequest request;
  request.probe = probe.data();
  request.store = &store;
  request.use_g = false;
  request.match_all = true;
  request.thread_count = 1;
  RecordingReport report;
  const IdentificationOutcome outcome = IdentifyInParallel(request, report);
  EXPECT_EQ(outcome.best_index, 9);
  for (const auto& [index, result, similarity] : report.Items()) {
    EXPECT_GE(result, DACTYRA_E_FAILED) << "record " << index;
  }
}

TEST(IdentificationLimitTest, PercentOfTheStorePlusOne) {
  EXPECT_EQ(IdentificationCompareLimit(300, 10, true), 31);
  EXPECT_EQ(IdentificationCompareLimit(300, 0, true), 1);
  EXPECT_EQ(IdentificationCompareLimit(300, 10, false), 300);
  EXPECT_EQ(IdentificationCompareLimit(30000000, 100, true), 30000001);
}

}  // namespace
}  // namespace dactyra
