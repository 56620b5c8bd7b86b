#include "roc/roc_report.h"

#include <cinttypes>
#include <cmath>

#include "base/mates.h"
#include "base/text.h"
#include "facade/engine_facade.h"
#include "roc/roc_curve.h"

namespace dactyra {
namespace {

std::string PercentText(double fraction) {
  return FormatText("%.2f %%", 100.0 * fraction);
}

}  // namespace

std::string RocShareText(int64_t part, int64_t whole) {
  if (whole == 0) return "Unknown";
  return FormatText("%" PRId64 "%%", static_cast<int64_t>(std::llround(part * 100.0 / whole)));
}

std::string RocSpeedText(int64_t count, double seconds) {
  if (seconds == 0) return "unknown";
  return CountText(std::llround(count / seconds), "fingerprint", "fingerprints") + " per second";
}

bool WriteRocReport(CLog& log, const RocSummary& summary, const RocScores& scores,
                    uint32_t elapsed_milliseconds) {
  if (summary.failed) {
    log.WriteLine(". Error: %s", EngineErrorText(summary.result).c_str());
    return false;
  }
  const RocPairCounts& counts = summary.counts;
  log.WriteLine(". Time: %s", FormatMilliseconds(elapsed_milliseconds, 2).c_str());
  log.WriteLine("Fingerprints: %d", summary.record_count);
  log.WriteLine("Different fingers: %d", summary.finger_count);
  log.WriteLine("Pair count: %" PRId64, counts.Total());
  if (counts.Total() == 0) return false;
  log.WriteLine("Same pairs: %" PRId64, counts.genuine);
  log.WriteLine("Diff pairs: %" PRId64, counts.impostor);
  log.WriteLine("Matched pairs: %" PRId64 " (%s)", summary.matched,
                RocShareText(summary.matched, counts.Total()).c_str());
  log.WriteLine("Matching time: %s", FormatSeconds(summary.matching_time, 2).c_str());
  log.WriteLine("Matching speed: %s", RocSpeedText(summary.matched, summary.matching_time).c_str());
  const RocErrorRates rates = ComputeRocErrorRates(scores);
  log.WriteLine("EER: %s", PercentText(rates.equal_error_rate).c_str());
  log.WriteLine("FRR at FAR 1 %%: %s", PercentText(rates.frr_at_far_1_percent).c_str());
  log.WriteLine("FRR at FAR 0.1 %%: %s", PercentText(rates.frr_at_far_01_percent).c_str());
  log.WriteLine("FRR at FAR 0.01 %%: %s", PercentText(rates.frr_at_far_001_percent).c_str());
  return true;
}

}  // namespace dactyra
