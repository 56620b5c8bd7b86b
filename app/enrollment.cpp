// Enrollment of the current features, and generalization of three images into one record.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "app/identification_thread.h"
#include "app/main_window.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"
#include "facade/engine_facade.h"
#include "filelists/finger_id.h"

namespace dactyra {

bool CMainWindow::AskScannerFingerId() {
  auto& scanner_options = settings_.options.images_from_scanner;
  if (scanner_options.prompt) {
    EntryFormRequest request;
    request.mode = EntryFormMode::kEnroll;
    request.scanner_source = true;
    request.name = scanner_name_;
    request.resolution = resolution_;
    request.finger_id = scanner_options.finger_id;
    if (!window_.EditEntry(request)) return false;
    resolution_ = request.resolution;
    scanner_options.finger_id = request.finger_id;
  }
  finger_id_ = EvaluateFingerId(scanner_options.finger_id, scanner_name_, kScannerContext);
  return true;
}

bool CMainWindow::Enroll() {
  const auto& options = settings_.options.enrollment;
  CGUILog& log = MainLog();
  const int32_t minutia_count = static_cast<int32_t>(current_features_.minutiae.size());
  if (options.check_minimal_minutia_count && minutia_count < options.minimal_minutia_count) {
    const std::string text =
        FormatText("Minutia count (%d) is less than minimal accepted value (%d)", minutia_count,
                   options.minimal_minutia_count);
    log.WriteLine(text);
    ReportProcessingError(text, false);
    return false;
  }
  if (from_scanner_ && !AskScannerFingerId()) return false;

  std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
  const int32_t size = PackFeatures(current_features_, record.data());

  // A long finger ID is cut when stored: the log and the comparison with stored IDs use what
  // the database keeps.
  const std::string stored_id = StoredFingerId(finger_id_);
  if (options.search_for_duplicates) {
    // The whole store in G order up to the first match: the search reports nothing, so it
    // cannot end early at an unanswered report and miss a duplicate.
    const std::unique_ptr<CIdentificationThread> search =
        MakeIdentificationThread(nullptr, record.data(), size, true, 100, false, false, stored_id);
    search->SetSilent(true);
    window_.RunWithWaitWindow(*search, "Searching for duplicates");
    if (!search->FailureText().empty()) {
      // A search the server could not finish proves nothing: nothing is added unseen.
      CountFailure();
      log.WriteLine("Can not search for duplicates");
      ReportProcessingError("Can not search for duplicates\n" + search->FailureText(), false);
      return false;
    }
    const int32_t found = search->BestIndex();
    if (found != CIdentificationThread::kNoBest) {
      const std::string found_id = search->CandidateFingerId(found);
      if (!options.warn_different_finger_id || found_id != stored_id) {
        const std::string text = FormatText("Duplicate found. Finger ID: \"%s\". Record ID: %d",
                                            found_id.c_str(), search->CandidateRecordId(found));
        log.WriteLine(text);
        if (!ReportProcessingError(text + "\nAdd to the database?", true)) return false;
      }
    }
  }

  if (database_.IsConnectionLost()) {
    // Offline since the server went away: enrollment waits until the connection is back.
    if (!database_.Reconnect()) {
      CountFailure();
      const std::string text = "The connection to the database is lost; the record is not stored";
      log.WriteLine(text);
      ReportProcessingError(text, false);
      return false;
    }
    log.WriteLine("Connection to the database restored");
    RefreshStatusBar();
  }
  log.WriteLine("Adding to the database. Features size: %s. Finger ID: \"%s\"",
                FormatBytes(static_cast<uint32_t>(size), 2).c_str(), stored_id.c_str());
  try {
    database_.AddRecord(record.data(), static_cast<uint32_t>(size), stored_id);
  } catch (const std::exception& error) {
    CountFailure();
    RefreshStatusBar();
    log.WriteLine("Can not add to the database");
    if (database_.IsConnectionLost()) log.WriteLine("The connection to the database is lost");
    ReportProcessingError(std::string("Can not add to the database\n") + error.what(), false);
    return false;
  }
  RefreshStatusBar();
  return true;
}

void CMainWindow::CountFailure() {
  if (FileListRunning()) file_list_.CountFailure();
}

void CMainWindow::GeneralizeAndEnroll() {
  CGUILog& log = MainLog();
  log.EndLine();
  std::vector<std::vector<uint8_t>> records(kGeneralizationImages);
  const uint8_t* pointers[kGeneralizationImages];
  for (int32_t i = 0; i < kGeneralizationImages; ++i) {
    records[i].resize(static_cast<size_t>(kFeaturesBufferSize));
    PackFeatures(generalization_[i].features, records[i].data());
    pointers[i] = records[i].data();
  }
  std::vector<uint8_t> fused(static_cast<size_t>(kFeaturesBufferSize));
  int32_t fused_size = 0;
  const double start = HighResolutionSeconds();
  const int32_t result =
      EngineGeneralize(kGeneralizationImages, pointers, fused.data(), &fused_size, nullptr);
  const double time = HighResolutionSeconds() - start;
  records.clear();

  // Anything but "failed" and a slot index is an error, whatever the engine says it is.
  const bool failed = result == DACTYRA_E_FAILED;
  if (!failed && (result < 0 || result >= kGeneralizationImages)) {
    const std::string text = "Generalization error: " + EngineErrorText(result);
    log.WriteLine(text);
    ReportProcessingError(text, false);
    return;
  }
  const std::string outcome =
      failed ? std::string("failed") : FormatText("succeeded (based on image %d)", result + 1);
  log.WriteLine("Generalization %s. Time: %s", outcome.c_str(), FormatSeconds(time, 2).c_str());
  if (failed) return;

  CollectedImage& base = generalization_[result];
  resolution_ = base.resolution;
  current_image_ = base.image;
  processed_image_ = base.processed;
  current_features_ = UnpackFeatures(fused.data());
  finger_id_ = base.finger_id;
  const int32_t view_resolution = std::max(resolution_, 1);
  window_.ShowLeftImage(&current_image_, view_resolution);
  window_.ShowRightImage(&processed_image_, &current_features_, view_resolution);
  Enroll();
}

}  // namespace dactyra
