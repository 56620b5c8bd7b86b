#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <vector>

#include "roc/roc_calculation.h"
#include "tests/match/match_test_prints.h"
#include "tests/matching/elapsed_agreement.h"
#include "tests/roc/roc_test_store.h"

namespace dactyra {
namespace {

using test::DrawMinutiae;
using test::Record;

class StoppingProgress : public IRocProgress {
 public:
  explicit StoppingProgress(int32_t stop_at_report) : stop_at_report_(stop_at_report) {}
  void Stage(const std::string&) override {}
  void Total(int64_t) override {}
  bool Progress(int64_t) override { return ++reports_ != stop_at_report_; }

 private:
  int32_t stop_at_report_;
  int32_t reports_ = 0;
};

using PairResult = std::tuple<int32_t, int32_t, int32_t, int32_t>;

std::vector<PairResult> Results(const CRocCalculation& roc) {
  std::vector<PairResult> results;
  for (const RocPair& p : roc.Pairs())
    results.emplace_back(p.first, p.second, p.genuine, p.similarity);
  return results;
}

// 15 fingers of 4 impressions in mixed order, each impression its finger's print with a
// different number of minutiae replaced, so that the similarities vary.
void FillImpressions(CFingerprintStore& store) {
  for (int32_t i = 0; i < 60; ++i) {
    const int32_t finger = (i * 7) % 15;
    const int32_t impression = i / 15;
    std::vector<Minutia> minutiae = DrawMinutiae(500 + finger);
    const std::vector<Minutia> other = DrawMinutiae(700 + i);
    for (int k = 0; k < impression * 6; ++k) minutiae[k] = other[k];
    const std::vector<uint8_t> record = Record(minutiae, static_cast<uint8_t>(100 + finger));
    const std::string id = "finger " + std::to_string(finger);
    store.AddRecord(i + 1, record.data(), static_cast<uint32_t>(record.size()), id.data(),
                    static_cast<uint32_t>(id.size()));
  }
}

TEST(ParallelRocTest, PairResultsDoNotDependOnTheThreadCount) {
  test::EngineScope engine;
  CFingerprintStore store;
  FillImpressions(store);
  for (RocCalculationMode mode : {kRocMinimal, kRocHalf, kRocFull}) {
    CRocCalculation single(store, mode, 1);
    single.KeepPairs();
    StoppingProgress never(-1);
    single.Run(never);
    ASSERT_FALSE(single.Failed());
    ASSERT_EQ(single.MatchedCount(), single.PairCounts().Total());
    for (int32_t threads : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << threads << " threads");
      CRocCalculation multi(store, mode, threads);
      multi.KeepPairs();
      multi.Run(never);
      EXPECT_FALSE(multi.Failed());
      EXPECT_EQ(multi.Result(), single.Result());
      EXPECT_EQ(Results(multi), Results(single));
    }
  }
}

TEST(ParallelRocTest, StopAtTheSamePairOnAnyThreadCount) {
  test::EngineScope engine;
  CFingerprintStore store;
  FillImpressions(store);
  for (int32_t stop_at : {1, 100, 1000}) {
    std::vector<std::vector<PairResult>> kept;
    for (int32_t threads : {1, 2}) {
      CRocCalculation roc(store, kRocFull, threads);
      roc.KeepPairs();
      roc.SetReportPeriod(std::chrono::milliseconds(-1));
      StoppingProgress progress(stop_at);
      roc.Run(progress);
      EXPECT_TRUE(roc.Stopped());
      EXPECT_EQ(roc.MatchedCount(), stop_at);
      kept.push_back(Results(roc));
    }
    EXPECT_EQ(kept[0], kept[1]) << "stop at " << stop_at;
  }
}

// The matching time is the clock's: the pairs matched side by side on several threads count
// once, so it agrees with the time the calculation took and never exceeds it.
TEST(ParallelRocTest, MatchingTimeIsTheElapsedTimeOfTheMatching) {
  test::EngineScope engine;
  CFingerprintStore store;
  // 40 fingers of 5 impressions: 19,900 pairs.
  for (int32_t i = 0; i < 200; ++i) {
    const int32_t finger = i % 40;
    std::vector<Minutia> minutiae = DrawMinutiae(500 + finger);
    const std::vector<Minutia> other = DrawMinutiae(900 + i);
    for (int k = 0; k < (i / 40) * 4; ++k) minutiae[k] = other[k];
    const std::vector<uint8_t> record = Record(minutiae, static_cast<uint8_t>(100 + finger));
    const std::string id = "finger " + std::to_string(finger);
    store.AddRecord(i + 1, record.data(), static_cast<uint32_t>(record.size()), id.data(),
                    static_cast<uint32_t>(id.size()));
  }
  for (int32_t threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    CRocCalculation roc(store, kRocFull, threads);
    StoppingProgress never(-1);
    const auto start = std::chrono::steady_clock::now();
    roc.Run(never);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(roc.Failed());
    ASSERT_EQ(roc.MatchedCount(), 19900);
    EXPECT_LE(roc.MatchingTime(), elapsed);
    EXPECT_GE(roc.MatchingTime(), test::kElapsedAgreement * elapsed);
  }
}

}  // namespace
}  // namespace dactyra
