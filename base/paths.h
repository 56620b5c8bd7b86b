// Path helpers: taking file paths apart, joining them, file masks and dialog filters.
//
// The plain names work on Linux paths: "/" separates, a leading "/" is the root, there are no
// drives (GetDrive is empty), a backslash is an ordinary character and any UTF-8 name is
// accepted; only control characters are refused ("Invalid char in path"). The Windows
// flavour in dactyra::windows_paths keeps the drive, UNC and backslash rules for paths that
// come from Windows file lists and finger-ID templates.
#pragma once

#include <string>
#include <vector>

namespace dactyra {

// Refuses a control character or a "/" in one name of a path ("Invalid char in path").
void CheckPathChars(const std::string& text);
// Runs of "/" become one; control characters are refused.
std::string NormalizePath(const std::string& path);
inline bool IsUncPath(const std::string&) {
  return false;
}
inline std::string GetDrive(const std::string&) {
  return std::string();
}
// "/db/fvc/101_2.tif" -> "/db/fvc"; "/x" -> "/"; a bare name is its own directory.
std::string GetDir(const std::string& path);
std::string GetFileName(const std::string& path);
// Text after the last "." of the file name; empty without one.
std::string GetExt(const std::string& path);
std::string GetPathNoExt(const std::string& path);
std::string GetNameNoExt(const std::string& path);
// Leading and trailing dots of extension are dropped; an empty one removes the extension.
std::string ChangeExt(const std::string& path, const std::string& extension);
// The path after its root: "/db/fvc/101_2.tif" -> "db/fvc/101_2.tif".
std::string GetDirChain(const std::string& path);
// Directories of GetDirChain: 0 all of them, i > 0 the i-th from the left, i < 0 the (-i)-th
// from the right; an absent one is empty.
std::string SubDir(const std::string& path, int i);
std::vector<std::string> SplitDirs(const std::string& path);
// "." and ".." of base and path resolved; an absolute path is returned as it stands.
std::string MakeAbsolutePath(const std::string& base, const std::string& path);
std::string MakeAbsolutePath(const std::string& path);
// Appends "/" unless the text is empty or ends with one.
std::string IncludeTrailingSeparator(const std::string& text);
inline std::string IncludeTrailingBackslash(const std::string& text) {
  return IncludeTrailingSeparator(text);
}
std::string CurrentDirectory();

// Mask lists are ";"-separated ("*.bmp;*.tif") and compare extensions only, without regard
// to case: "*.*" matches only names whose extension is "*".
bool MatchesMasks(const std::string& masks, const std::string& file_name);
// The extension part of the n-th mask (0-based); empty when there are fewer.
std::string MaskExt(const std::string& masks, int n);
// True when the pattern ("/dir/*.bmp"; "*.*" matches every name) finds a non-directory entry.
bool HasFiles(const std::string& search_pattern);
// Full path of the first file (by name order) in directory matching the masks, then
// depth first in its subdirectories when recursive; empty when none. Symbolic links to
// directories are not followed, so that a link cycle cannot trap the search.
std::string FindFileByMasks(const std::string& directory, const std::string& masks, bool recursive);

// File dialog filters: "Images (*.bmp;*.tif)|*.bmp;*.tif".
std::string FilterEntry(const std::string& description, const std::string& masks, bool show_masks);
std::string AllFilesEntry(bool show_masks);
std::string AppendFilter(const std::string& filter, const std::string& entry);

// Windows paths: drive letters, UNC names, "\" and "/" as separators, 7-bit names only.
namespace windows_paths {

void CheckPathChars(const std::string& text);
// "c: / db /x .tif" -> "C:\db\x .tif"; "\\?\UNC\srv\x" -> "\\Srv\x".
std::string NormalizePath(const std::string& path);
bool IsUncPath(const std::string& path);
// The drive without ":", or a UNC path's server name.
std::string GetDrive(const std::string& path);
std::string GetDir(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetExt(const std::string& path);
std::string GetPathNoExt(const std::string& path);
std::string GetNameNoExt(const std::string& path);
std::string ChangeExt(const std::string& path, const std::string& extension);
std::string GetDirChain(const std::string& path);
std::string SubDir(const std::string& path, int i);
std::vector<std::string> SplitDirs(const std::string& path);
std::string MakeAbsolutePath(const std::string& base, const std::string& path);
std::string IncludeTrailingBackslash(const std::string& text);

}  // namespace windows_paths

}  // namespace dactyra
