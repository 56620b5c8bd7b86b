// The ROC calculation: enrolled records matched against each other in pairs, each pair
// labelled genuine (same finger ID) or impostor, its similarity counted for the curve. The
// matching is spread over the machine's cores, each thread with an engine context of its
// own; the pair results come out exactly as a single thread would produce them, and only
// the counts of their scores are kept, so that memory grows with the records, not the pairs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "database/fingerprint_store.h"
#include "roc/roc_calculation_mode.h"
#include "roc/roc_scores.h"

namespace dactyra {

// One matched pair: the two record indexes, whether both carry the same finger ID, and the
// pair's similarity.
struct RocPair {
  int32_t first = 0;
  int32_t second = 0;
  uint8_t genuine = 0;
  int32_t similarity = 0;
};

// Records grouped by finger ID (exact, case-sensitive), fingers in order of first
// appearance. A finger's first record is its record with the lowest index.
struct RocGrouping {
  std::vector<std::string> fingers;
  std::vector<int32_t> finger_size;
  std::vector<int32_t> finger_of_record;
  std::vector<uint8_t> first_of_finger;

  int32_t RecordCount() const { return static_cast<int32_t>(finger_of_record.size()); }
  int32_t FingerCount() const { return static_cast<int32_t>(fingers.size()); }
};

RocGrouping GroupRecordsByFinger(const CFingerprintStore& store);

// Pair counts grow with the square of the record count: 64 bits, since 46,341 records
// already give more pairs than 32 bits hold.
struct RocPairCounts {
  int64_t genuine = 0;
  int64_t impostor = 0;
  int64_t Total() const { return genuine + impostor; }
};

RocPairCounts CountRocPairs(const RocGrouping& grouping, RocCalculationMode mode);

// Whether the mode matches the pair of records a < b: genuine pairs always, impostor pairs
// as the mode selects.
bool IsRocPairMatched(const RocGrouping& grouping, RocCalculationMode mode, int32_t a, int32_t b);

// The figures of a finished run that its report prints.
struct RocSummary {
  int32_t record_count = 0;
  int32_t finger_count = 0;
  RocPairCounts counts;
  int64_t matched = 0;
  double matching_time = 0;  // seconds
  int32_t result = -1;
  bool failed = false;
};

// Where the calculation reports to (the task thread's messages).
class IRocProgress {
 public:
  virtual ~IRocProgress() = default;
  virtual void Stage(const std::string& text) = 0;
  // The number of pairs to match.
  virtual void Total(int64_t pairs) = 0;
  // Pairs matched so far; false stops the calculation.
  virtual bool Progress(int64_t matched) = 0;
};

// One run of the calculation over a store. The store must not change during Run.
class CRocCalculation {
 public:
  // thread_count < 1: one thread per core.
  CRocCalculation(const CFingerprintStore& store, RocCalculationMode mode,
                  int32_t thread_count = 0);

  // Matches the pairs. The engine's matching threshold (global context) is 0 for the run
  // and is restored on every way out, as is every identification the run started. Engine
  // errors end the run as failed; exceptions do not leave it.
  void Run(IRocProgress& progress);

  RocCalculationMode Mode() const { return mode_; }
  int32_t RecordCount() const { return grouping_.RecordCount(); }
  int32_t FingerCount() const { return grouping_.FingerCount(); }
  const RocPairCounts& PairCounts() const { return counts_; }
  int64_t MatchedCount() const { return scores_.Count(); }
  // Elapsed time of the matching, seconds: from the workers' start to the end of the last
  // match call of a probe taken in (the threads' calls side by side count once).
  double MatchingTime() const { return matching_time_; }
  // The engine error that ended the run, else the last identification end result; -1
  // before the run.
  int32_t Result() const { return result_; }
  bool Failed() const { return failed_; }
  bool Stopped() const { return stopped_; }
  // The similarities of the pairs matched, counted.
  const RocScores& Scores() const { return scores_; }
  RocSummary Summary() const;

  // Keeps every pair matched, in order, for Pairs(): memory for each pair, which a caller
  // that wants to look at single pairs asks for before Run.
  void KeepPairs() { keep_pairs_ = true; }
  const std::vector<RocPair>& Pairs() const { return pairs_; }

  // Progress goes out when more than this has passed since the last report (tests shorten
  // it to see a stop at a chosen pair).
  void SetReportPeriod(std::chrono::milliseconds period) { report_period_ = period; }

 private:
  void Match(IRocProgress& progress);

  const CFingerprintStore& store_;
  RocCalculationMode mode_;
  int32_t thread_count_;
  std::chrono::milliseconds report_period_{300};
  RocGrouping grouping_;
  RocPairCounts counts_;
  RocScores scores_;
  bool keep_pairs_ = false;
  std::vector<RocPair> pairs_;
  double matching_time_ = 0;
  int32_t result_ = -1;
  bool failed_ = false;
  bool stopped_ = false;
};

}  // namespace dactyra
