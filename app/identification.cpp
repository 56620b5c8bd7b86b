#include "app/identification.h"

#include <cmath>

#include "app/main_window_state.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"
#include "database/fingerprint_store.h"
#include "facade/engine_facade.h"

namespace dactyra {

std::string MatchingSpeedText(double count, double seconds) {
  if (seconds <= 0) return "unknown";
  return CountText(std::llround(count / seconds), "fingerprint", "fingerprints") + " per second";
}

void CIdentification::Prepare(const std::string& finger_id) {
  compared_ = 0;
  id_found_ = false;
  finger_id_ = finger_id;
  // Stored finger IDs are cut to the column's length; the query's is compared as stored.
  stored_finger_id_ = dactyra::StoredFingerId(finger_id);
}

void CIdentification::StartTiming() {
  progress_.start = HighResolutionSeconds();
  start_ = HighResolutionSeconds();
}

void CIdentification::ResetProgress() {
  progress_ = IdentificationProgress();
  progress_.start = HighResolutionSeconds();
}

ProgressDisplay CIdentification::Progress(bool running) const {
  ProgressDisplay display;
  display.range = progress_.total;
  display.position = progress_.position;
  display.bar_visible = progress_.total != 0;
  display.label = progress_.label;
  display.label_visible = running;
  return display;
}

void CIdentification::TakeProgress(const IdentificationMessage& message) {
  if (message.kind == IdentificationMessage::Kind::kRecordTotal) {
    progress_.total = message.record_total;
    progress_.position = 0;
    progress_.label.clear();
    progress_.start = HighResolutionSeconds();
    return;
  }
  progress_.position += message.batch->count;
  const double elapsed = HighResolutionSeconds() - progress_.start;
  if (progress_.total == 0) {
    progress_.label.clear();
    return;
  }
  progress_.label = "Time elapsed: " + FormatSeconds(elapsed, 2);
  if (progress_.position != 0) {
    const double remaining =
        static_cast<double>(progress_.total) / progress_.position * elapsed - elapsed;
    progress_.label += "; remaining: " + FormatSeconds(remaining > 0 ? remaining : 0, 2);
  }
}

std::vector<ResultRow> CIdentification::TakeBatch(const IdentificationBatch& batch,
                                                  const CIdentificationThread& thread,
                                                  bool show_all) {
  const bool every_record = thread.BatchesHoldEveryRecord();
  if (every_record) compared_ += batch.count;
  std::vector<ResultRow> rows;
  for (int32_t i = 0; i < batch.count; ++i) {
    const int32_t index = batch.record_index[i];
    const std::string record_finger_id = thread.CandidateFingerId(index);
    if (show_all || batch.match_result[i] >= 0) {
      ResultRow row;
      row.g = IntToText(thread.CandidateG(index));
      row.result = EngineResultText(batch.match_result[i]);
      row.similarity = IntToText(batch.similarity[i]);
      row.record_id = IntToText(thread.CandidateRecordId(index));
      row.finger_id = record_finger_id;
      rows.push_back(std::move(row));
    }
    if (every_record && !id_found_ && record_finger_id == stored_finger_id_) id_found_ = true;
  }
  return rows;
}

IdentificationCount CIdentification::Finish(const CIdentificationThread& thread, CLog& log,
                                            const DemoOptions& options, int32_t record_count,
                                            bool stopped) {
  const double elapsed = HighResolutionSeconds() - start_;
  const int32_t result = thread.Result();
  IdentificationCount count;
  error_.clear();
  // The search ran to its end, whether or not a record matched.
  if (result == 0 || result == DACTYRA_E_FAILED) {
    if (!thread.BatchesHoldEveryRecord()) {
      compared_ = thread.ServerCompared();
      id_found_ = thread.ServerIdFound();
    }
    ReportSearch(thread, log, options, record_count, stopped, elapsed, count);
  } else {
    error_ = "Identification error: " +
             (thread.FailureText().empty() ? EngineErrorText(result) : thread.FailureText());
    log.WriteLine(error_);
  }
  count.compared = compared_;
  count.matching_time = thread.MatchingTime();
  return count;
}

void CIdentification::ReportSearch(const CIdentificationThread& thread, CLog& log,
                                   const DemoOptions& options, int32_t record_count, bool stopped,
                                   double elapsed, IdentificationCount& count) {
  const auto& identification = options.identification;
  log.WriteFormat("Identification %s: %s matched", stopped ? "stopped" : "complete",
                  CountText(compared_, "fingerprint", "fingerprints", "no").c_str());
  if (identification.use_g && record_count != 0) {
    if (identification.match_all_database && compared_ == record_count) {
      log.WriteText(" (all database)");
    } else {
      log.WriteFormat(
          " (%d%% of database size)",
          static_cast<int32_t>(std::lround(static_cast<double>(compared_) * 100 / record_count)));
    }
  }
  log.WriteLine(". Time: %s", FormatSeconds(elapsed, 2).c_str());
  count.id_in_database = id_found_;
  const int32_t best = thread.BestIndex();
  if (best == CIdentificationThread::kNoBest) {
    log.WriteText("Not identified");
    if (id_found_ && !finger_id_.empty()) {
      log.WriteLine(". ID found in the database. False Rejection?");
      count.false_rejection = true;
    } else {
      log.EndLine();
    }
  } else {
    const std::string best_id = thread.CandidateFingerId(best);
    log.WriteFormat("Identified finger ID: \"%s\"", best_id.c_str());
    if (identification.use_g) log.WriteFormat(". G: %d", thread.CandidateG(best));
    log.WriteFormat(". Similarity: %d", thread.BestSimilarity());
    if (!finger_id_.empty() && !best_id.empty() && stored_finger_id_ != best_id) {
      log.WriteLine(". IDs do not match. False Acceptance?");
      count.false_acceptance = true;
    } else {
      log.EndLine();
    }
  }
  log.WriteLine("Matching time: %s", FormatSeconds(thread.MatchingTime(), 2).c_str());
  if (compared_ != 0) {
    log.WriteLine("Matching speed: %s",
                  MatchingSpeedText(compared_, thread.MatchingTime()).c_str());
    if (identification.use_g) {
      log.WriteLine("Effective matching speed: %s",
                    MatchingSpeedText(record_count, thread.MatchingTime()).c_str());
    }
  }
}

}  // namespace dactyra
