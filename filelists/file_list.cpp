#include "filelists/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "base/exception.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "filelists/finger_id.h"

namespace dactyra {

namespace {

void CheckIndex(int32_t index, size_t count) {
  if (index < 0 || static_cast<size_t>(index) >= count) {
    throw CException("Vector index out of bounds");
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// One line of a list file (line end already cut off); false for a line that holds no entry.
bool ParseLine(const std::string& line, CFileListEntry& entry) {
  const size_t first_tab = line.find('\t');
  entry = CFileListEntry();
  if (first_tab == std::string::npos) {
    entry.file_name = line;
  } else {
    entry.file_name = line.substr(0, first_tab);
    const size_t second_tab = line.find('\t', first_tab + 1);
    std::string resolution;
    if (second_tab == std::string::npos) {
      resolution = line.substr(first_tab + 1);
    } else {
      resolution = line.substr(first_tab + 1, second_tab - first_tab - 1);
      entry.finger_id = line.substr(second_tab + 1);
    }
    try {
      entry.resolution = StrToInt(resolution, "", 10);
    } catch (const CException&) {
      entry.resolution = kDefaultResolution;
    }
  }
  return !entry.file_name.empty();
}

// Shows control characters of a refused name in the error text.
std::string Escaped(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\t') {
      result += "\\t";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

std::string FileListLine(const CFileListEntry& entry) {
  if (entry.file_name.find_first_of("\t\r\n") != std::string::npos) {
    throw CException("Can not write file name \"" + Escaped(entry.file_name) +
                     "\" to a file list: it holds a tab or a line break");
  }
  if (entry.finger_id.find_first_of("\r\n") != std::string::npos) {
    throw CException("Can not write finger id \"" + Escaped(entry.finger_id) +
                     "\" to a file list: it holds a line break");
  }
  return entry.file_name + "\t" + IntToText(entry.resolution) + "\t" + entry.finger_id;
}

namespace {

enum class EntryKind { kOther, kFile, kDirectory };

EntryKind KindOf(const std::string& path, struct stat& info) {
  // stat, not lstat: a link counts as what it points to.
  if (::stat(path.c_str(), &info) != 0) return EntryKind::kOther;
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// The names in the directory but "." and "..", in name (byte) order, so that a list built
// twice from the same tree is the same.
std::vector<std::string> SortedNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) return names;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

using DirectoryId = std::pair<dev_t, ino_t>;

int32_t AddTree(CFileList& list, const std::string& directory, const std::string& masks,
                int32_t resolution, const std::string& finger_id_text, bool recursive,
                std::set<DirectoryId>& visited) {
  struct stat info;
  if (KindOf(directory, info) != EntryKind::kDirectory) return 0;
  if (!visited.insert({info.st_dev, info.st_ino}).second) return 0;
  const std::string prefix = IncludeTrailingSeparator(directory);
  const std::vector<std::string> names = SortedNames(directory);
  int32_t added = 0;
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    if (KindOf(path, info) == EntryKind::kFile && MatchesMasks(masks, name)) {
      AddFile(list, path, resolution, finger_id_text);
      ++added;
    }
  }
  if (!recursive) return added;
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    if (KindOf(path, info) == EntryKind::kDirectory) {
      added += AddTree(list, path, masks, resolution, finger_id_text, recursive, visited);
    }
  }
  return added;
}

}  // namespace

CFileListEntry& CFileList::operator[](int32_t index) {
  CheckIndex(index, entries_.size());
  return entries_[static_cast<size_t>(index)];
}

const CFileListEntry& CFileList::operator[](int32_t index) const {
  CheckIndex(index, entries_.size());
  return entries_[static_cast<size_t>(index)];
}

int32_t CFileList::Add(const CFileListEntry& entry) {
  Insert(Count(), entry);
  return Count() - 1;
}

void CFileList::Insert(int32_t index, const CFileListEntry& entry) {
  if (index < 0 || index > Count()) throw CException("Vector index out of bounds");
  try {
    entries_.insert(entries_.begin() + index, entry);
  } catch (const std::bad_alloc&) {
    throw CException("Out of memory in vector");
  } catch (const std::length_error&) {
    throw CException("Out of memory in vector");
  }
}

void CFileList::Append(const CFileList& other) {
  // Copied first, so that appending a list to itself doubles it.
  const std::vector<CFileListEntry> copies = other.entries_;
  for (const CFileListEntry& entry : copies) Add(entry);
}

void CFileList::Remove(int32_t index) {
  CheckIndex(index, entries_.size());
  entries_.erase(entries_.begin() + index);
}

namespace {

// Adds the entry of one line, whose line feed is already cut off.
void AddLine(std::string& line, CFileList& list) {
  // The line ends at a NUL, as C text does; the CR of a CR LF goes too.
  const size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  CFileListEntry entry;
  if (!line.empty() && ParseLine(line, entry)) list.Add(entry);
}

}  // namespace

bool LoadFileList(const std::string& file_name, CFileList& list, std::string* why) {
  // Only a regular file holds a list: /dev/zero or a pipe would be read without end.
  const InputFile file = OpenInputFile(file_name, why);
  if (!file) return false;
  // Filled aside and handed over at the end, so that a read error leaves the list as it was.
  CFileList loaded;
  std::string line;
  int64_t line_number = 1;
  char chunk[16384];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    for (const char* p = chunk; p < chunk + count;) {
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', chunk + count - p));
      const char* stop = lf != nullptr ? lf : chunk + count;
      line.append(p, stop);
      p = lf != nullptr ? lf + 1 : stop;
      // One byte over is let in when it may be the CR of a CR LF.
      const bool over = line.size() > kMaxFileListLineBytes + 1 ||
                        (line.size() == kMaxFileListLineBytes + 1 && line.back() != '\r');
      if (over) {
        if (why != nullptr) {
          *why =
              FormatText("line %lld is longer than %d bytes", static_cast<long long>(line_number),
                         static_cast<int>(kMaxFileListLineBytes));
        }
        return false;
      }
      if (lf != nullptr) {
        AddLine(line, loaded);
        line.clear();
        ++line_number;
      }
    }
  }
  if (std::ferror(file.get())) {
    if (why != nullptr)
      *why = FormatText("line %lld can not be read", static_cast<long long>(line_number));
    return false;
  }
  AddLine(line, loaded);
  list = std::move(loaded);
  return true;
}

bool SaveFileList(const std::string& file_name, const CFileList& list) {
  // Every line is made before the file is touched, so a refused entry leaves it alone.
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += FileListLine(list[i]);
  }
  FilePointer file(std::fopen(file_name.c_str(), "wb"));
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  struct stat status;
  const bool regular = ::fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode);
  const bool closed = std::fclose(file.release()) == 0;
  // A partly written list would load as a shorter one; a device written to stays.
  if (!(written && closed) && regular) std::remove(file_name.c_str());
  return written && closed;
}

void AddFile(CFileList& list, const std::string& file_name, int32_t resolution,
             const std::string& finger_id_text) {
  const std::string finger_id = EvaluateFingerId(finger_id_text, file_name, kFileContext);
  list.Add(CFileListEntry(file_name, resolution, finger_id));
}

int32_t AddDirectory(CFileList& list, const std::string& directory, const std::string& masks,
                     int32_t resolution, const std::string& finger_id_text, bool recursive) {
  // Built aside, so that a finger-ID error part way leaves the list as it was.
  CFileList added;
  std::set<DirectoryId> visited;
  const int32_t count =
      AddTree(added, directory, masks, resolution, finger_id_text, recursive, visited);
  list.Append(added);
  return count;
}

std::string GetFileListFilter(bool show_masks, bool include_all_files) {
  std::string filter =
      FilterEntry("File lists", std::string("*.") + kFileListExtension, show_masks);
  if (include_all_files) filter = AppendFilter(filter, AllFilesEntry(show_masks));
  return filter;
}

}  // namespace dactyra
