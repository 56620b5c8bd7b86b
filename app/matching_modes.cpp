// The two modes that match: verification of two collected images, and identification of the
// image in work against the record store (the main window's side of it).
#include <cmath>
#include <vector>

#include "app/main_window.h"
#include "app/server_identification_thread.h"
#include "base/log.h"
#include "base/mates.h"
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

  identification_.Prepare(finger_id_);
  std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
  const int32_t size = PackFeatures(current_features_, record.data());
  state_.identification = MakeIdentificationThread(
      &window_.Dispatcher(), record.data(), size, options.use_g, options.database_percent,
      options.match_all_database, options.show_all_results, identification_.StoredFingerId());
  ResetIdentificationProgress();
  RefreshCommands();
  identification_.StartTiming();
  state_.identification->Resume();
  return true;
}

bool CMainWindow::OnIdentificationResults(const IdentificationMessage& message) {
  if (state_.stop_identification) return false;
  identification_.TakeProgress(message);
  ShowIdentificationProgress();
  if (message.kind == IdentificationMessage::Kind::kBatch) {
    const std::vector<ResultRow> rows = identification_.TakeBatch(
        *message.batch, *state_.identification, settings_.options.identification.show_all_results);
    if (!rows.empty()) window_.AddResultRows(rows);
  }
  return true;
}

void CMainWindow::OnIdentificationFinished() {
  const bool file_list = FileListRunning();
  CGUILog& log = MainLog();
  const IdentificationCount count =
      identification_.Finish(*state_.identification, log, settings_.options,
                             database_.GetDatabaseRecordCount(), state_.stop_identification);
  if (!identification_.Error().empty()) ReportProcessingError(identification_.Error(), false);
  if (file_list) file_list_.CountIdentification(count);
  log.EndLine();
  state_.identification.reset();
  state_.stop_identification = false;
  ResetIdentificationProgress();
  RefreshCommands();
  if (file_list) ResumeFileList();
}

}  // namespace dactyra
