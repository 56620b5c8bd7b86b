#include "filelists/file_list_editing.h"

#include <utility>

#include "base/exception.h"
#include "base/text.h"
#include "filelists/finger_id.h"

namespace dactyra {

FileListCommandState GetFileListCommandState(int32_t count, const FileListSelection& selected) {
  FileListCommandState state;
  const bool any = !selected.empty();
  state.edit = any;
  state.edit_caption = std::string("&Edit ") + (selected.size() > 1 ? "entries" : "entry") + "...";
  state.remove = any;
  state.clear_finger_id = any;
  state.select_none = any;
  state.move_up = any && selected.front() > 0;
  state.move_down = any && selected.back() < count - 1;
  state.select_all = static_cast<int32_t>(selected.size()) < count;
  return state;
}

std::string FileListSelectionText(int32_t count, int32_t selected_count) {
  return CountText(selected_count, "file", "files", "No") + " selected, " +
         CountText(count, "file", "files") + " total";
}

FileListSelection MoveEntriesUp(CFileList& list, const FileListSelection& selected) {
  if (selected.empty() || selected.front() <= 0) return selected;
  FileListSelection moved;
  moved.reserve(selected.size());
  for (const int32_t index : selected) {
    std::swap(list[index], list[index - 1]);
    moved.push_back(index - 1);
  }
  return moved;
}

FileListSelection MoveEntriesDown(CFileList& list, const FileListSelection& selected) {
  if (selected.empty() || selected.back() >= list.Count() - 1) return selected;
  FileListSelection moved(selected.size());
  for (size_t i = selected.size(); i-- > 0;) {
    std::swap(list[selected[i]], list[selected[i] + 1]);
    moved[i] = selected[i] + 1;
  }
  return moved;
}

void RemoveEntries(CFileList& list, const FileListSelection& selected) {
  if (selected.empty()) return;
  CFileList kept;
  size_t next = 0;
  for (int32_t index = 0; index < list.Count(); ++index) {
    if (next < selected.size() && selected[next] == index) {
      ++next;
    } else {
      kept.Add(list[index]);
    }
  }
  list = std::move(kept);
}

void ClearFingerIds(CFileList& list, const FileListSelection& selected) {
  for (const int32_t index : selected) list[index].finger_id.clear();
}

EntryEditStart StartEditingEntries(const CFileList& list, const FileListSelection& selected) {
  EntryEditStart start;
  if (selected.empty()) return start;
  const CFileListEntry& first = list[selected.front()];
  start.file_name = first.file_name;
  start.resolution = first.resolution;
  start.finger_id = first.finger_id;
  start.several = selected.size() > 1;
  for (const int32_t index : selected) {
    const CFileListEntry& entry = list[index];
    if (entry.resolution != first.resolution) start.keep_resolution = true;
    if (entry.finger_id != first.finger_id) start.keep_finger_id = true;
  }
  return start;
}

void ApplyEntryEdit(CFileList& list, const FileListSelection& selected, const EntryEdit& edit) {
  if (selected.empty()) return;
  if (selected.size() == 1) {
    CFileListEntry& entry = list[selected.front()];
    entry = CFileListEntry(edit.file_name, edit.resolution, edit.finger_id_text);
    return;
  }
  std::vector<std::string> finger_ids;
  if (!edit.keep_finger_id) {
    finger_ids.reserve(selected.size());
    for (const int32_t index : selected) {
      finger_ids.push_back(
          EvaluateFingerId(edit.finger_id_text, list[index].file_name, kFileContext));
    }
  }
  for (size_t i = 0; i < selected.size(); ++i) {
    CFileListEntry& entry = list[selected[i]];
    if (!edit.keep_resolution) entry.resolution = edit.resolution;
    if (!edit.keep_finger_id) entry.finger_id = std::move(finger_ids[i]);
  }
}

int32_t EntryIndexFromText(const std::string& text, int32_t count) {
  const int32_t number = StrToInt(text);
  if (number < 1 || number > count) throw CException("Entry number out of bounds");
  return number - 1;
}

}  // namespace dactyra
