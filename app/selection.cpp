// Opening images and file lists, and the selection processed: one entry at once, several as
// a file-list run entry by entry.
#include <cmath>
#include <exception>

#include "app/file_list_thread.h"
#include "app/main_window.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/paths.h"
#include "base/text.h"
#include "filelists/finger_id.h"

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

void CMainWindow::OpenImages() {
  if (Busy() || state_.mode == kModeNone) return;
  std::vector<std::string> files;
  if (!window_.AskImageFiles(settings_.main_form.files_directory, files) || files.empty()) return;
  settings_.main_form.files_directory = GetDir(files.front());
  OpenImageFiles(files);
}

void CMainWindow::OpenImageFiles(const std::vector<std::string>& files) {
  if (Busy() || state_.mode == kModeNone || files.empty()) return;
  const int32_t count = static_cast<int32_t>(files.size());
  if (state_.mode == kModeEnrollmentWithGen) {
    if (count != kGeneralizationImages) {
      Ask(FormatText("%s requires %d images", ArcDemoModeName(state_.mode).c_str(),
                     kGeneralizationImages),
          MessageButtons::kOk, MessageIcon::kError);
      return;
    }
    generalization_position_ = 0;
  } else if (state_.mode == kModeVerification) {
    if (count != kVerificationImages) {
      Ask(FormatText("%s verification requires 2 images", ArcDemoModeName(state_.mode).c_str()),
          MessageButtons::kOk, MessageIcon::kError);
      return;
    }
    verification_position_ = 0;
  }
  auto& file_options = settings_.options.images_from_file;
  if (file_options.prompt && state_.mode != kModeVerification) {
    EntryFormRequest request;
    request.mode =
        state_.mode == kModeIdentification ? EntryFormMode::kIdentify : EntryFormMode::kEnroll;
    request.several_entries = count > 1;
    request.name = files.front();
    request.resolution = file_options.resolution;
    request.finger_id = file_options.finger_id;
    if (!window_.EditEntry(request)) return;
    file_options.resolution = request.resolution;
    file_options.finger_id = request.finger_id;
  }
  CFileList selection;
  try {
    for (const auto& file : files) {
      selection.Add(CFileListEntry(file, file_options.resolution,
                                   EvaluateFingerId(file_options.finger_id, file, kFileContext)));
    }
  } catch (const std::exception& error) {
    // A finger-ID template that does not evaluate starts nothing.
    Ask(error.what(), MessageButtons::kOk, MessageIcon::kError);
    return;
  }
  selection_ = selection;
  ProcessSelection();
}

void CMainWindow::OpenFileList() {
  if (Busy() || (state_.mode != kModeEnrollment && state_.mode != kModeIdentification)) {
    return;
  }
  std::string file;
  if (!window_.AskFileList(settings_.main_form.file_lists_directory, file)) return;
  settings_.main_form.file_lists_directory = GetDir(file);
  OpenFileListFile(file);
}

bool CMainWindow::OpenFileListFile(const std::string& file_name) {
  if (Busy() || (state_.mode != kModeEnrollment && state_.mode != kModeIdentification)) {
    return false;
  }
  CFileList list;
  std::string why;
  if (!LoadFileList(file_name, list, &why)) {
    Ask(FormatText("Can not open file list \"%s\"", file_name.c_str()) + "\n" + why,
        MessageButtons::kOk, MessageIcon::kError);
    return false;
  }
  if (list.Count() == 0) {
    Ask("File list is empty", MessageButtons::kOk, MessageIcon::kError);
    return false;
  }
  selection_ = list;
  ProcessSelection();
  return true;
}

void CMainWindow::ProcessSelection() {
  if (selection_.Count() == 0) return;
  if (selection_.Count() == 1) {
    const CFileListEntry& entry = selection_[0];
    ProcessImageFile(entry.file_name, entry.resolution, entry.finger_id);
    return;
  }
  MainLog().WriteFormat("%d files selected", selection_.Count());
  statistics_ = FileListStatistics();
  StartTask(std::make_unique<CFileListThread>(&window_.Dispatcher(), selection_));
}

void CMainWindow::FileListStep(int32_t index) {
  // The thread waits for this answer and then stays at its gate until the entry is done.
  state_.task->Suspend();
  if (index < 0 || index >= selection_.Count()) {
    ResumeFileList();
    return;
  }
  CGUILog& log = MainLog();
  if (index == 0) log.EndLine();
  log.WriteLine("File %d of %d", index + 1, selection_.Count());
  const CFileListEntry entry = selection_[index];
  if (!ProcessImageFile(entry.file_name, entry.resolution, entry.finger_id)) {
    ResumeFileList();
    return;
  }
  if (index == 0) {
    window_.ShowLeftImage(&current_image_, resolution_ > 1 ? resolution_ : 1);
    window_.ShowRightImage(nullptr, nullptr, resolution_ > 1 ? resolution_ : 1);
    window_.ClearResults();
  }
}

void CFileListThread::Report(CMainWindow& window, uint32_t elapsed_ms) {
  const FileListStatistics& s = window.Statistics();
  CGUILog& log = window.MainLog();
  log.WriteLine(": %s proceeded", CountText(s.processed, "file", "files", "no").c_str());
  if (s.processed == 0) return;
  const ArcDemoMode mode = window.Mode();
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
  const auto& options = window.GetSettings().options.identification;
  const int64_t record_count = window.Database().GetRecordCount();
  log.WriteLine("Average matching time: %s (%s total)",
                FormatSeconds(s.matching_time / accepted, 2).c_str(),
                FormatSeconds(s.matching_time, 2).c_str());
  log.WriteLine("Average matching speed: %s",
                MatchingSpeedText(s.compared, s.matching_time).c_str());
  if (options.use_g) {
    const int64_t whole = record_count * accepted;
    log.WriteLine("Average effective matching speed: %s",
                  MatchingSpeedText(static_cast<double>(whole), s.matching_time).c_str());
    log.WriteFormat("Average fingerprints matched: %d", s.compared / accepted);
    if (record_count == 0) {
      log.EndLine();
    } else if (options.match_all_database && s.compared == whole) {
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
