// Opening images and file lists, and the selection processed: one entry at once, several as
// a file-list run entry by entry.
#include <exception>

#include "app/file_list_thread.h"
#include "app/main_window.h"
#include "base/log.h"
#include "base/mates.h"
#include "base/paths.h"
#include "base/text.h"
#include "filelists/finger_id.h"

namespace dactyra {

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
  file_list_.Select(selection);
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
  file_list_.Select(list);
  ProcessSelection();
  return true;
}

void CMainWindow::ProcessSelection() {
  const CFileList& selection = file_list_.Selection();
  if (selection.Count() == 0) return;
  if (selection.Count() == 1) {
    const CFileListEntry& entry = selection[0];
    ProcessImageFile(entry.file_name, entry.resolution, entry.finger_id);
    return;
  }
  MainLog().WriteFormat("%d files selected", selection.Count());
  file_list_.Start();
  StartTask(std::make_unique<CFileListThread>(&window_.Dispatcher(), file_list_));
}

void CMainWindow::FileListStep(int32_t index) {
  // The thread waits for this answer and then stays at its gate until the entry is done.
  state_.task->Suspend();
  const CFileList& selection = file_list_.Selection();
  if (index < 0 || index >= selection.Count()) {
    ResumeFileList();
    return;
  }
  CGUILog& log = MainLog();
  if (index == 0) log.EndLine();
  log.WriteLine("File %d of %d", index + 1, selection.Count());
  const CFileListEntry entry = selection[index];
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

}  // namespace dactyra
