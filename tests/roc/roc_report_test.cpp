#include "roc/roc_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dactyra {
namespace {

// A log that keeps its finished lines.
class LineLog : public CLog {
 public:
  std::vector<std::string> lines;

 protected:
  void PutLine(const std::string& text) override {
    pending_ += text, lines.push_back(pending_), pending_.clear();
  }
  void PutText(const std::string& text) override { pending_ += text; }

 private:
  std::string pending_;
};

RocSummary Summary(int32_t records, int32_t fingers, int64_t genuine, int64_t impostor,
                   int64_t matched, double seconds) {
  RocSummary summary;
  summary.record_count = records;
  summary.finger_count = fingers;
  summary.counts.genuine = genuine;
  summary.counts.impostor = impostor;
  summary.matched = matched;
  summary.matching_time = seconds;
  summary.result = 0;
  return summary;
}

TEST(RocReportTest, CompleteRunWritesCountsTimesAndErrorRates) {
  LineLog log;
  log.WriteText("ROC calculation complete");
  RocScores scores;
  scores.Add(true, 90);
  scores.Add(false, 10);
  scores.Add(false, 20);
  EXPECT_TRUE(WriteRocReport(log, Summary(3, 2, 1, 2, 3, 0.5), scores, 1500));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "ROC calculation complete. Time: 1 s 500 ms",
                           "Fingerprints: 3",
                           "Different fingers: 2",
                           "Pair count: 3",
                           "Same pairs: 1",
                           "Diff pairs: 2",
                           "Matched pairs: 3 (100%)",
                           "Matching time: 500 ms 0 mks",
                           "Matching speed: 6 fingerprints per second",
                           "EER: 0.00 %",
                           "FRR at FAR 1 %: 0.00 %",
                           "FRR at FAR 0.1 %: 0.00 %",
                           "FRR at FAR 0.01 %: 0.00 %",
                       }));
}

// Counts beyond 32 bits print whole; a stopped run reports its share of the pairs.
TEST(RocReportTest, LargeCountsAndPartialRuns) {
  LineLog log;
  EXPECT_TRUE(
      WriteRocReport(log, Summary(70000, 70000, 0, 2449965000LL, 816655000LL, 0), {}, 60000));
  EXPECT_EQ(log.lines[3], "Pair count: 2449965000");
  EXPECT_EQ(log.lines[5], "Diff pairs: 2449965000");
  EXPECT_EQ(log.lines[6], "Matched pairs: 816655000 (33%)");
  EXPECT_EQ(log.lines[8], "Matching speed: unknown");
}

TEST(RocReportTest, NoPairsNoWindow) {
  LineLog log;
  EXPECT_FALSE(WriteRocReport(log, Summary(0, 0, 0, 0, 0, 0), {}, 0));
  EXPECT_EQ(log.lines, (std::vector<std::string>{". Time: 0 ms", "Fingerprints: 0",
                                                 "Different fingers: 0", "Pair count: 0"}));
}

TEST(RocReportTest, FailedRunWritesTheEngineError) {
  LineLog log;
  RocSummary failed = Summary(5, 2, 4, 6, 2, 0.1);
  failed.failed = true;
  failed.result = -3000;
  EXPECT_FALSE(WriteRocReport(log, failed, {}, 100));
  EXPECT_EQ(log.lines, (std::vector<std::string>{". Error: Invalid features format"}));
}

TEST(RocReportTest, ShareAndSpeedTexts) {
  EXPECT_EQ(RocShareText(1, 3), "33%");
  EXPECT_EQ(RocShareText(2, 3), "67%");
  EXPECT_EQ(RocShareText(0, 0), "Unknown");
  EXPECT_EQ(RocSpeedText(21, 1.0), "21 fingerprint per second");
  EXPECT_EQ(RocSpeedText(5, 0), "unknown");
}

}  // namespace
}  // namespace dactyra
