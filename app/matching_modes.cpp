// The two modes that match: verification of two collected images, and identification of the
// image in work against the record store (the main window's side of it).
#include <cmath>
#include <vector>

#include "app/main_window.h"
#include "app/server_identification_thread.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"
#include "facade/engine_facade.h"

namespace dactyra {

void CMainWindow::Verify() {
  CGUILog& log = MainLog();
  log.EndLine();
  std::vector<uint8_t> first(static_cast<size_t>(kFeaturesBufferSize));
  std::vector<uint8_t> second(static_cast<size_t>(kFeaturesBufferSize));
  PackFeatures(verification_[0].features, first.data());
  PackFeatures(verification_[1].features, second.data());
  MatchDetails details{};
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  const double start = HighResolutionSeconds();
  const int32_t result = EngineVerify(first.data(), second.data(), &details, nullptr);
  const double time = HighResolutionSeconds() - start;
  if (result < 0 && result != DACTYRA_E_FAILED) {
    const std::string text = "Verification error: " + EngineErrorText(result);
    log.WriteLine(text);
    ReportProcessingError(text, false);
    return;
  }
  log.WriteLine("Verification %s. Similarity: %d. Time: %s",
                result == DACTYRA_E_FAILED ? "failed" : "succeeded", details.similarity,
                FormatSeconds(time, 2).c_str());
}

bool CMainWindow::IdentifiesOnServer() const {
  return settings_.main_form.identify_on_server && database_.Server() != nullptr;
}

std::unique_ptr<CIdentificationThread> CMainWindow::MakeIdentificationThread(
    IThreadDispatcher* owner, const uint8_t* record, int32_t size, bool use_g, int32_t percent,
    bool match_all, bool all_rows, const std::string& stored_finger_id) {
  if (IdentifiesOnServer()) {
    return std::make_unique<CServerIdentificationThread>(
        owner, record, size, database_, use_g, percent, match_all, all_rows, stored_finger_id);
  }
  return std::make_unique<CIdentificationThread>(owner, record, size, database_, use_g, percent,
                                                 match_all);
}

bool CMainWindow::StartIdentification() {
  const auto& options = settings_.options.identification;
  CGUILog& log = MainLog();
  if (options.check_for_empty_database && database_.GetDatabaseRecordCount() == 0) {
    log.WriteLine("Database is empty. Do not starting identification");
    CountFailure();
    ReportProcessingError("Database is empty", false);
    return false;
  }
  if (from_scanner_ && !AskScannerFingerId()) return false;

  log.WriteFormat("Finger ID: \"%s\"", finger_id_.c_str());
  if (options.use_g) log.WriteFormat(". G: %d", current_features_.g);
  log.WriteLine(". Identification started...");

  compared_ = 0;
  id_found_ = false;
  // Stored finger IDs are cut to the column's length; the query's is compared as stored.
  stored_finger_id_ = StoredFingerId(finger_id_);
  std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
  const int32_t size = PackFeatures(current_features_, record.data());
  state_.identification = MakeIdentificationThread(
      &window_.Dispatcher(), record.data(), size, options.use_g, options.database_percent,
      options.match_all_database, options.show_all_results, stored_finger_id_);
  ResetIdentificationProgress();
  RefreshCommands();
  state_.identification_progress.start = HighResolutionSeconds();
  identification_start_ = HighResolutionSeconds();
  state_.identification->Resume();
  return true;
}

bool CMainWindow::OnIdentificationResults(const IdentificationMessage& message) {
  if (state_.stop_identification) return false;
  IdentificationProgress& progress = state_.identification_progress;
  if (message.kind == IdentificationMessage::Kind::kRecordTotal) {
    progress.total = message.record_total;
    progress.position = 0;
    progress.label.clear();
    progress.start = HighResolutionSeconds();
    ShowIdentificationProgress();
    return true;
  }
  const IdentificationBatch& batch = *message.batch;
  progress.position += batch.count;
  const double elapsed = HighResolutionSeconds() - progress.start;
  if (progress.total != 0) {
    progress.label = "Time elapsed: " + FormatSeconds(elapsed, 2);
    if (progress.position != 0) {
      const double remaining =
          static_cast<double>(progress.total) / progress.position * elapsed - elapsed;
      progress.label += "; remaining: " + FormatSeconds(remaining > 0 ? remaining : 0, 2);
    }
  } else {
    progress.label.clear();
  }
  ShowIdentificationProgress();

  const CIdentificationThread& thread = *state_.identification;
  const bool every_record = thread.BatchesHoldEveryRecord();
  if (every_record) compared_ += batch.count;
  const bool show_all = settings_.options.identification.show_all_results;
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
  if (!rows.empty()) window_.AddResultRows(rows);
  return true;
}

void CMainWindow::OnIdentificationFinished() {
  const double elapsed = HighResolutionSeconds() - identification_start_;
  CIdentificationThread& thread = *state_.identification;
  const auto& options = settings_.options.identification;
  const bool file_list = FileListRunning();
  CGUILog& log = MainLog();
  const int32_t result = thread.Result();
  const int32_t record_count = database_.GetDatabaseRecordCount();
  // The search ran to its end, whether or not a record matched.
  const bool searched = result == 0 || result == DACTYRA_E_FAILED;
  if (!thread.BatchesHoldEveryRecord() && searched) {
    compared_ = thread.ServerCompared();
    id_found_ = thread.ServerIdFound();
  }
  if (searched) {
    log.WriteFormat("Identification %s: %s matched",
                    state_.stop_identification ? "stopped" : "complete",
                    CountText(compared_, "fingerprint", "fingerprints", "no").c_str());
    if (options.use_g && record_count != 0) {
      if (options.match_all_database && compared_ == record_count) {
        log.WriteText(" (all database)");
      } else {
        log.WriteFormat(
            " (%d%% of database size)",
            static_cast<int32_t>(std::lround(static_cast<double>(compared_) * 100 / record_count)));
      }
    }
    log.WriteLine(". Time: %s", FormatSeconds(elapsed, 2).c_str());
    if (file_list && id_found_) ++statistics_.id_in_database;
    const int32_t best = thread.BestIndex();
    if (best == CIdentificationThread::kNoBest) {
      log.WriteText("Not identified");
      if (id_found_ && !finger_id_.empty()) {
        log.WriteLine(". ID found in the database. False Rejection?");
        if (file_list) ++statistics_.false_rejections;
      } else {
        log.EndLine();
      }
    } else {
      const std::string best_id = thread.CandidateFingerId(best);
      log.WriteFormat("Identified finger ID: \"%s\"", best_id.c_str());
      if (options.use_g) log.WriteFormat(". G: %d", thread.CandidateG(best));
      log.WriteFormat(". Similarity: %d", thread.BestSimilarity());
      if (!finger_id_.empty() && !best_id.empty() && stored_finger_id_ != best_id) {
        log.WriteLine(". IDs do not match. False Acceptance?");
        if (file_list) ++statistics_.false_acceptances;
      } else {
        log.EndLine();
      }
    }
    log.WriteLine("Matching time: %s", FormatSeconds(thread.MatchingTime(), 2).c_str());
    if (compared_ != 0) {
      log.WriteLine("Matching speed: %s",
                    MatchingSpeedText(compared_, thread.MatchingTime()).c_str());
      if (options.use_g) {
        log.WriteLine("Effective matching speed: %s",
                      MatchingSpeedText(record_count, thread.MatchingTime()).c_str());
      }
    }
  } else {
    const std::string text =
        "Identification error: " +
        (thread.FailureText().empty() ? EngineErrorText(result) : thread.FailureText());
    log.WriteLine(text);
    ReportProcessingError(text, false);
  }
  if (file_list) {
    statistics_.compared += compared_;
    statistics_.matching_time += thread.MatchingTime();
  }
  log.EndLine();
  state_.identification.reset();
  state_.stop_identification = false;
  ResetIdentificationProgress();
  RefreshCommands();
  if (file_list) ResumeFileList();
}

}  // namespace dactyra
