// File lists: ordered image files, each with its resolution and the finger ID it is enrolled
// under or checked against. Stored as text, one "name TAB resolution TAB finger ID" per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

// Default file list extension and its dialog filter description.
constexpr const char* kFileListExtension = "arcfl";
constexpr int32_t kDefaultResolution = 250;

struct CFileListEntry {
  CFileListEntry() = default;
  CFileListEntry(std::string file_name, int32_t resolution, std::string finger_id)
      : file_name(std::move(file_name)), resolution(resolution), finger_id(std::move(finger_id)) {}

  std::string file_name;
  int32_t resolution = kDefaultResolution;
  // A finger ID, or a finger-ID text with macros; may be empty.
  std::string finger_id;

  bool operator==(const CFileListEntry& other) const {
    return file_name == other.file_name && resolution == other.resolution &&
           finger_id == other.finger_id;
  }
};

// The list owns its entries. Indexes outside the list raise "Vector index out of bounds".
class CFileList {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  CFileListEntry& operator[](int32_t index);
  const CFileListEntry& operator[](int32_t index) const;

  void Clear() { entries_.clear(); }
  // Returns the new entry's index.
  int32_t Add(const CFileListEntry& entry);
  // Inserts before index (0 ... Count()).
  void Insert(int32_t index, const CFileListEntry& entry);
  void Append(const CFileList& other);
  void Remove(int32_t index);

 private:
  std::vector<CFileListEntry> entries_;
};

// The longest line a list file may hold (without its line end): file names and finger IDs are
// far shorter, and a file without line ends must not be read into memory whole.
constexpr size_t kMaxFileListLineBytes = 64 * 1024;

// Replaces the list by the file's entries. False when the file cannot be opened or read, is
// not a regular file, or holds a line longer than kMaxFileListLineBytes; the list is then
// unchanged and why (when given) receives the reason, naming the line where there is one:
// "line 3 is longer than 65536 bytes". Line ends may be CR LF or LF.
bool LoadFileList(const std::string& file_name, CFileList& list, std::string* why = nullptr);

// Writes the list with CR LF between entries. False when the file cannot be written (a partly
// written file is removed). Raises
// CException, before anything is written, for an entry that the format cannot hold (a tab or
// line break in a file name, a line break in a finger ID).
bool SaveFileList(const std::string& file_name, const CFileList& list);

// One entry as a line of a list file, without line end. Raises CException for an entry that
// the format cannot hold (a tab or line break in the file name, a line break in the finger ID).
std::string FileListLine(const CFileListEntry& entry);

// Appends the file with the finger ID evaluated from finger_id_text in file context.
void AddFile(CFileList& list, const std::string& file_name, int32_t resolution,
             const std::string& finger_id_text);

// Adds every file of the tree whose extension matches the ";"-separated masks: in each
// directory first its files, then (when recursive) its subdirectories, each in name order.
// Linked directories are followed, each directory once, so a link cycle ends. A directory
// that cannot be read adds nothing. Returns the number of files added.
int32_t AddDirectory(CFileList& list, const std::string& directory, const std::string& masks,
                     int32_t resolution, const std::string& finger_id_text, bool recursive = true);

// The file dialog filter for file lists, optionally followed by the all-files entry.
std::string GetFileListFilter(bool show_masks, bool include_all_files);

}  // namespace dactyra
