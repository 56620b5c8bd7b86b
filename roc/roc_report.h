// The ROC calculation's report in the main log, written when its task has finished, after
// the task's name and " failed", " stopped" or " complete".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "roc/roc_calculation.h"

namespace dactyra {

// Completes the log's current line and writes the statistics and error rates. True when the
// ROC window is to be shown with the pairs' scores (the run did not fail and had pairs to
// match).
bool WriteRocReport(CLog& log, const RocSummary& summary, const RocScores& scores,
                    uint32_t elapsed_milliseconds);
inline bool WriteRocReport(CLog& log, const CRocCalculation& roc, uint32_t elapsed_milliseconds) {
  return WriteRocReport(log, roc.Summary(), roc.Scores(), elapsed_milliseconds);
}

// "%d%%" of part in whole, rounded; "Unknown" when whole is 0.
std::string RocShareText(int64_t part, int64_t whole);
// "1,234 fingerprints per second"-style text of count over seconds; "unknown" for no time.
std::string RocSpeedText(int64_t count, double seconds);

}  // namespace dactyra
