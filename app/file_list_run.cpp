#include "app/file_list_run.h"

#include <cmath>

#include "app/identification.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"

namespace dactyra {
namespace {

int32_t RoundedPercent(double part, double whole) {
  return static_cast<int32_t>(std::lround(part * 100 / whole));
}

// "%d%%" of part in whole, "Unknown" without a whole.
std::string ShareText(int32_t part, int32_t whole) {
  if (whole == 0) return "Unknown";
  return FormatText("%d%%", RoundedPercent(part, whole));
}

}  // namespace

void CFileListRun::CountExtraction(uint32_t milliseconds, bool goes_on, int32_t features_size) {
  ++statistics_.processed;
  statistics_.extraction_time += milliseconds;
  if (goes_on) {
    statistics_.features_size += static_cast<uint32_t>(features_size);
  } else {
    ++statistics_.rejected;
  }
}

void CFileListRun::CountIdentification(const IdentificationCount& count) {
  if (count.id_in_database) ++statistics_.id_in_database;
  if (count.false_rejection) ++statistics_.false_rejections;
  if (count.false_acceptance) ++statistics_.false_acceptances;
  statistics_.compared += count.compared;
  statistics_.matching_time += count.matching_time;
}

void CFileListRun::Report(CLog& log, ArcDemoMode mode, const DemoOptions& options,
                          int64_t record_count, uint32_t elapsed_ms) const {
  const FileListStatistics& s = statistics_;
  log.WriteLine(": %s proceeded", CountText(s.processed, "file", "files", "no").c_str());
  if (s.processed == 0) return;
  if (mode != kModeEnrollment && mode != kModeIdentification) {
    log.WriteLine("Time: %s", FormatMilliseconds(elapsed_ms, 2).c_str());
    return;
  }
  const uint32_t processed = static_cast<uint32_t>(s.processed);
  log.WriteLine("Average time per file: %s (%s total)",
                FormatMilliseconds(elapsed_ms / processed, 2).c_str(),
                FormatMilliseconds(elapsed_ms, 2).c_str());
  log.WriteLine("Average extraction time: %s (%s total)",
                FormatMilliseconds(s.extraction_time / processed, 2).c_str(),
                FormatMilliseconds(s.extraction_time, 2).c_str());
  log.WriteFormat("Images rejected: %d (%d%%)", s.rejected,
                  RoundedPercent(s.rejected, s.processed));
  if (s.rejected >= s.processed) return;
  const int32_t accepted = s.processed - s.rejected;
  log.WriteLine(". For %d non-rejected:", accepted);
  if (s.failed > 0) {
    log.WriteLine("Images failed: %d (%d%%)", s.failed, RoundedPercent(s.failed, accepted));
  }
  if (mode == kModeEnrollment) {
    log.WriteLine("Average features size: %s (%s total)",
                  FormatBytes(s.features_size / static_cast<uint32_t>(accepted), 2).c_str(),
                  FormatBytes(s.features_size, 2).c_str());
    return;
  }
  const auto& identification = options.identification;
  log.WriteLine("Average matching time: %s (%s total)",
                FormatSeconds(s.matching_time / accepted, 2).c_str(),
                FormatSeconds(s.matching_time, 2).c_str());
  log.WriteLine("Average matching speed: %s",
                MatchingSpeedText(s.compared, s.matching_time).c_str());
  if (identification.use_g) {
    const int64_t whole = record_count * accepted;
    log.WriteLine("Average effective matching speed: %s",
                  MatchingSpeedText(static_cast<double>(whole), s.matching_time).c_str());
    log.WriteFormat("Average fingerprints matched: %d", s.compared / accepted);
    if (record_count == 0) {
      log.EndLine();
    } else if (identification.match_all_database && s.compared == whole) {
      log.WriteLine(" (all database)");
    } else {
      log.WriteLine(" (%d%% of database size)",
                    RoundedPercent(s.compared, static_cast<double>(whole)));
    }
  }
  const int32_t outside = accepted - s.id_in_database;
  log.WriteLine("FAR: %s (%d of %d)", ShareText(s.false_acceptances, outside).c_str(),
                s.false_acceptances, outside);
  log.WriteLine("FRR: %s (%d of %d)", ShareText(s.false_rejections, s.id_in_database).c_str(),
                s.false_rejections, s.id_in_database);
}

}  // namespace dactyra
