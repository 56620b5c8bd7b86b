// What the file list editor does to its list and selection, without a window: which
// commands are open for a selection, the status text, moving, removing and editing the
// selected entries, and reading a typed entry number. A selection is a list of entry indexes
// in ascending order without repeats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filelists/file_list.h"

namespace dactyra {

using FileListSelection = std::vector<int32_t>;

struct FileListCommandState {
  bool edit = false;
  // "&Edit entry..." or "&Edit entries...".
  std::string edit_caption;
  bool remove = false;
  bool move_up = false;
  bool move_down = false;
  bool clear_finger_id = false;
  bool select_all = false;
  bool select_none = false;
};

FileListCommandState GetFileListCommandState(int32_t count, const FileListSelection& selected);

// "No files selected, 12 files total".
std::string FileListSelectionText(int32_t count, int32_t selected_count);

// Each selected entry moves one place towards the start (or end); the moved entries stay
// selected: the returned selection. A selection already at that end is returned unchanged.
FileListSelection MoveEntriesUp(CFileList& list, const FileListSelection& selected);
FileListSelection MoveEntriesDown(CFileList& list, const FileListSelection& selected);

// Removes the selected entries in one pass over the list.
void RemoveEntries(CFileList& list, const FileListSelection& selected);

void ClearFingerIds(CFileList& list, const FileListSelection& selected);

// Values the entry form starts with when the selection is edited: the first selected
// entry's; with several entries, keep_resolution (resolution box empty) when their
// resolutions differ and keep_finger_id (finger-ID box empty) when their finger IDs do.
struct EntryEditStart {
  std::string file_name;
  int32_t resolution = kDefaultResolution;
  std::string finger_id;
  bool several = false;
  bool keep_resolution = false;
  bool keep_finger_id = false;
};

EntryEditStart StartEditingEntries(const CFileList& list, const FileListSelection& selected);

// What the entry form returned for the selection.
struct EntryEdit {
  std::string file_name;  // used only for a single entry
  int32_t resolution = kDefaultResolution;
  std::string finger_id_text;
  bool keep_resolution = false;
  bool keep_finger_id = false;
};

// One entry takes the values exactly as typed (the finger-ID text unevaluated). Several
// entries take the resolution unless kept, and unless kept each its own finger ID
// evaluated from the text with its file name. All IDs are evaluated before any entry changes,
// so an error leaves the list as it was.
void ApplyEntryEdit(CFileList& list, const FileListSelection& selected, const EntryEdit& edit);

// The index of a typed 1-based entry number; raises the number conversion's error and
// "Entry number out of bounds" outside 1 ... count.
int32_t EntryIndexFromText(const std::string& text, int32_t count);

}  // namespace dactyra
