// The road of one image: its arrival, extraction, and the hand-over by mode.
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "app/image_input.h"
#include "app/main_window.h"
#include "app/record_input.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/text.h"
#include "facade/engine_facade.h"

namespace dactyra {

bool CMainWindow::ProcessImageFile(const std::string& file_name, int32_t resolution,
                                   const std::string& finger_id) {
  resolution_ = resolution;
  CGUILog& log = MainLog();
  std::vector<uint8_t> record;
  std::string why;
  const RecordInput input = ReadRecordInput(file_name, record, why);
  if (input == RecordInput::kDamaged) {
    window_.ShowLeftImage(nullptr, 1);
    window_.ShowRightImage(nullptr, nullptr, 1);
    current_features_.Clear();
    log.WriteLine("Can not read minutiae record, further processing not performed");
    log.EndLine();
    ReportProcessingError(
        FormatText("Can not read minutiae record \"%s\": ", file_name.c_str()) + why, false);
    return false;
  }
  if (input != RecordInput::kNotRecord) {
    log.WriteLine("Loading %s: %s",
                  input == RecordInput::kStandard ? "minutiae record" : "features record",
                  file_name.c_str());
    current_image_.Clear();
    finger_id_ = finger_id;
    StartExtraction(std::move(record));
    return true;
  }
  log.WriteLine("Loading image: %s", file_name.c_str());
  if (LoadImageForExtraction(file_name, resolution_, current_image_, why) == nullptr) {
    window_.ShowLeftImage(nullptr, 1);
    window_.ShowRightImage(nullptr, nullptr, 1);
    current_features_.Clear();
    log.WriteLine("Can not load image, further processing not performed");
    log.EndLine();
    ReportProcessingError(
        FormatText("Can not load image from file \"%s\"", file_name.c_str()) + "\n" + why, false);
    return false;
  }
  finger_id_ = finger_id;
  StartExtraction();
  return true;
}

void CMainWindow::OnScannerImage(const std::string& scanner_name, int32_t width, int32_t height,
                                 const uint8_t* pixels, int32_t resolution) {
  if (Busy() || state_.mode == kModeNone) return;
  current_image_.Assign(width, height, pixels);
  scanner_name_ = scanner_name;
  resolution_ = resolution;
  finger_id_.clear();
  from_scanner_ = true;
  MainLog().WriteLine("Image from scanner: %s", scanner_name.c_str());
  StartExtraction();
}

void CMainWindow::ClearWork() {
  if (Busy()) return;
  window_.ShowLeftImage(nullptr, 1);
  window_.ShowRightImage(nullptr, nullptr, 1);
  current_image_.Clear();
  processed_image_.Clear();
  current_features_.Clear();
  finger_id_.clear();
  for (auto& slot : generalization_) slot = CollectedImage();
  for (auto& slot : verification_) slot = CollectedImage();
  generalization_position_ = 0;
  verification_position_ = 0;
  window_.ClearResults();
  RefreshCommands();
}

void CMainWindow::StartExtraction(std::vector<uint8_t> ready_features) {
  const int32_t view_resolution = std::max(resolution_, 1);
  if (!FileListRunning()) {
    window_.ShowLeftImage(current_image_.IsEmpty() ? nullptr : &current_image_, view_resolution);
    window_.ShowRightImage(nullptr, nullptr, view_resolution);
    current_features_.Clear();
    window_.ClearResults();
  }
  CGUILog& log = MainLog();
  if (!ready_features.empty()) {
    log.WriteLine("Features record: %d bytes", static_cast<int>(ready_features.size()));
    state_.extraction =
        std::make_unique<CExtractionThread>(&window_.Dispatcher(), resolution_, current_image_,
                                            processed_image_, std::move(ready_features));
  } else {
    log.WriteFormat("Size: %dx%d. Resolution: %d dpi", current_image_.Width(),
                    current_image_.Height(), resolution_);
    log.WriteLine(". Extraction started...");
    state_.extraction = std::make_unique<CExtractionThread>(&window_.Dispatcher(), resolution_,
                                                            current_image_, processed_image_);
  }
  RefreshCommands();
  state_.extraction->Resume();
}

void CMainWindow::OnExtractionFinished() {
  const CExtractionThread& thread = *state_.extraction;
  bool goes_on = TakeExtractionResult(thread);
  if (FileListRunning()) CountInFileListStatistics(thread, goes_on);
  if (state_.mode == kModeEnrollmentWithGen || state_.mode == kModeVerification) {
    goes_on = CollectImage(goes_on);
  }
  const bool identification_started = goes_on && HandOverByMode();

  from_scanner_ = false;
  state_.extraction.reset();
  if (!identification_started) {
    RefreshCommands();
    MainLog().EndLine();
    ResumeFileList();
  }
}

bool CMainWindow::TakeExtractionResult(const CExtractionThread& thread) {
  CGUILog& log = MainLog();
  const int32_t result = thread.Result();
  const int32_t view_resolution = std::max(resolution_, 1);
  if (result < 0 && result != DACTYRA_E_LOW_QUALITY) {
    window_.ShowRightImage(nullptr, nullptr, view_resolution);
    const std::string text = EngineErrorText(result);
    log.WriteLine("Extraction error: %s. Futher processing not performed", text.c_str());
    ReportProcessingError("Extraction error: " + text, false);
    return false;
  }
  if (thread.Ready()) {
    log.WriteLine("Features taken from the record, no extraction");
  } else {
    log.WriteLine("Extraction complete: %s. Time: %s", EngineResultText(result).c_str(),
                  FormatMilliseconds(thread.ExtractionTime(), 2).c_str());
  }
  try {
    current_features_ = UnpackFeatures(thread.Features());
    window_.ShowRightImage(&processed_image_, &current_features_, view_resolution);
  } catch (const std::exception& error) {
    // The engine wrote a record it cannot read back: the image cannot go on.
    current_features_.Clear();
    window_.ShowRightImage(nullptr, nullptr, view_resolution);
    log.WriteLine(std::string(error.what()));
    ReportProcessingError(error.what(), false);
    return false;
  }
  return result >= 0 || settings_.options.use_low_quality_images;
}

void CMainWindow::CountInFileListStatistics(const CExtractionThread& thread, bool goes_on) {
  file_list_.CountExtraction(thread.ExtractionTime(), goes_on, thread.FeaturesSize());
  window_.ShowLeftImage(current_image_.IsEmpty() ? nullptr : &current_image_,
                        std::max(resolution_, 1));
}

bool CMainWindow::CollectImage(bool goes_on) {
  const bool generalization = state_.mode == kModeEnrollmentWithGen;
  CollectedImage* slots = generalization ? generalization_ : verification_;
  int32_t& position = generalization ? generalization_position_ : verification_position_;
  const int32_t size = generalization ? kGeneralizationImages : kVerificationImages;
  if (!goes_on) {
    CGUILog& log = MainLog();
    log.EndLine();
    log.WriteLine(generalization ? "Generalization aborted" : "Verification aborted");
    position = 0;
    if (FileListRunning()) state_.stop_task = true;
    return false;
  }
  CollectedImage& slot = slots[position];
  slot.resolution = resolution_;
  slot.image = current_image_;
  slot.processed = processed_image_;
  slot.features = current_features_;
  slot.finger_id = finger_id_;
  if (position < size - 1) {
    ++position;
    return false;
  }
  position = 0;
  return true;
}

bool CMainWindow::HandOverByMode() {
  try {
    switch (state_.mode) {
      case kModeEnrollment:
        Enroll();
        break;
      case kModeEnrollmentWithGen:
        GeneralizeAndEnroll();
        break;
      case kModeVerification:
        Verify();
        break;
      case kModeIdentification:
        return StartIdentification();
      case kModeNone:
        break;
    }
  } catch (const std::exception& error) {
    CountFailure();
    MainLog().WriteLine(std::string(error.what()));
    ReportProcessingError(error.what(), false);
  }
  return false;
}

void CMainWindow::ResumeFileList() {
  if (FileListRunning()) state_.task->Resume();
}

}  // namespace dactyra
