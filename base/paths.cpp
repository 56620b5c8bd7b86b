#include "base/paths.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/exception.h"
#include "base/text.h"

namespace dactyra {

namespace {

namespace fs = std::filesystem;

// The two flavours share one decomposition; they differ in the separator and in what forms
// the root of a path.
struct PathStyle {
  char separator;
  bool windows;
};

constexpr PathStyle kLinux{'/', false};
constexpr PathStyle kWindows{'\\', true};

[[noreturn]] void InvalidChar() {
  throw CException("Invalid char in path");
}

bool IsControl(unsigned char c) {
  return c < 32 || c == 127;
}

// Windows characters never allowed after the root of a path; the backslash separates.
bool IsBadWindowsChar(unsigned char c) {
  return c < 32 || c >= 128 || c == '"' || c == '/' || c == ':' || c == '<' || c == '>' || c == '|';
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool IsUnc(const std::string& normalized, const PathStyle& style) {
  return style.windows && normalized.size() >= 2 && normalized[0] == '\\' && normalized[1] == '\\';
}

// Length of the root of a normalized path: "/" on Linux; "X:" and one following backslash,
// or two backslashes, the server name and one following backslash, on Windows.
size_t RootLength(const std::string& normalized, const PathStyle& style) {
  if (!style.windows) return !normalized.empty() && normalized[0] == '/' ? 1 : 0;
  size_t end = 0;
  if (IsUnc(normalized, style)) {
    end = normalized.find('\\', 2);
    if (end == std::string::npos) return normalized.size();
  } else {
    // After normalization a colon can only end the drive.
    end = normalized.find(':');
    if (end == std::string::npos) return 0;
  }
  ++end;
  if (end < normalized.size() && normalized[end] == '\\') ++end;
  return std::min(end, normalized.size());
}

bool HasRoot(const std::string& normalized, const PathStyle& style) {
  return RootLength(normalized, style) > 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string NormalizeWindows(const std::string& path) {
  std::string text = path;
  std::replace(text.begin(), text.end(), '/', '\\');
  std::vector<std::string> parts = Split(text, '\\');
  text.clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += TrimSpaces(parts[i]);
  }

  bool unc = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  if (unc && text.compare(0, 4, "\\\\?\\") == 0) {
    const std::string rest = text.substr(4);
    if (StartsWithNoCase(rest, "UNC\\")) {
      text = "\\\\" + rest.substr(4);
    } else {
      text = rest;
      unc = false;
    }
  }

  std::string root;
  std::string rest;
  if (unc) {
    const size_t end = text.find('\\', 2);
    const std::string server =
        CapitalizeWords(text.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    windows_paths::CheckPathChars(server);
    root = "\\\\" + server;
    rest = end == std::string::npos ? std::string() : text.substr(end);
  } else {
    const size_t first_end = text.find('\\');
    const std::string first = text.substr(0, first_end);
    if (!first.empty() && first.back() == ':') {
      const std::string drive = CapitalizeWords(TrimSpaces(first.substr(0, first.size() - 1)));
      windows_paths::CheckPathChars(drive);
      root = drive + ":";
      rest = first_end == std::string::npos ? std::string() : text.substr(first_end);
    } else {
      rest = text;
    }
  }
  for (const char c : rest) {
    if (IsBadWindowsChar(static_cast<unsigned char>(c))) InvalidChar();
  }
  return root + rest;
}

std::string NormalizeLinux(const std::string& path) {
  std::string text;
  text.reserve(path.size());
  for (const char c : path) {
    if (IsControl(static_cast<unsigned char>(c))) InvalidChar();
    if (c == '/' && !text.empty() && text.back() == '/') continue;
    text += c;
  }
  return text;
}

std::string Normalize(const std::string& path, const PathStyle& style) {
  return style.windows ? NormalizeWindows(path) : NormalizeLinux(path);
}

std::string IncludeTrailing(const std::string& text, const PathStyle& style) {
  if (text.empty() || text.back() == style.separator) return text;
  return text + style.separator;
}

std::string DirOf(const std::string& path, const PathStyle& style) {
  const std::string p = Normalize(path, style);
  const size_t last = p.rfind(style.separator);
  if (last == std::string::npos) return p;
  // The two backslashes that open a UNC name separate nothing.
  if (IsUnc(p, style) && last < 2) return p;
  // On Linux the directory of "/x" is the root itself.
  if (!style.windows && last == 0) return "/";
  return p.substr(0, last);
}

std::string FileNameOf(const std::string& path, const PathStyle& style) {
  const std::string p = Normalize(path, style);
  const size_t last = p.rfind(style.separator);
  return last == std::string::npos ? p : p.substr(last + 1);
}

// Position of the dot that starts the extension, or npos.
size_t ExtDot(const std::string& normalized, const PathStyle& style) {
  const size_t dot = normalized.rfind('.');
  const size_t last = normalized.rfind(style.separator);
  if (dot == std::string::npos || (last != std::string::npos && dot < last)) {
    return std::string::npos;
  }
  return dot;
}

std::string ExtOf(const std::string& path, const PathStyle& style) {
  const std::string p = Normalize(path, style);
  const size_t dot = ExtDot(p, style);
  return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

std::string PathNoExtOf(const std::string& path, const PathStyle& style) {
  const std::string p = Normalize(path, style);
  return p.substr(0, ExtDot(p, style));
}

std::string NameNoExtOf(const std::string& path, const PathStyle& style) {
  const std::string name = FileNameOf(path, style);
  return name.substr(0, name.rfind('.'));
}

std::string ChangeExtOf(const std::string& path, const std::string& extension,
                        const PathStyle& style) {
  const size_t first = extension.find_first_not_of('.');
  const std::string ext =
      first == std::string::npos
          ? std::string()
          : extension.substr(first, extension.find_last_not_of('.') - first + 1);
  const std::string stem = PathNoExtOf(path, style);
  return ext.empty() ? stem : stem + "." + ext;
}

std::string DirChainOf(const std::string& path, const PathStyle& style) {
  const std::string p = Normalize(path, style);
  return p.substr(RootLength(p, style));
}

std::string SubDirOf(const std::string& path, int i, const PathStyle& style) {
  const std::string chain = DirChainOf(path, style);
  const size_t last = chain.rfind(style.separator);
  const std::string dirs = last == std::string::npos ? std::string() : chain.substr(0, last);
  if (i == 0 || dirs.empty()) return dirs;
  const std::vector<std::string> parts = Split(dirs, style.separator);
  const int64_t n = static_cast<int64_t>(parts.size());
  const int64_t index = i > 0 ? static_cast<int64_t>(i) - 1 : n + static_cast<int64_t>(i);
  if (index < 0 || index >= n) return std::string();
  return parts[static_cast<size_t>(index)];
}

std::vector<std::string> SplitDirsOf(const std::string& path, const PathStyle& style) {
  const std::string chain = DirChainOf(path, style);
  if (chain.empty()) return {};
  return Split(chain, style.separator);
}

// Appends the directory parts of a chain to collected, resolving "." and "..".
void CollectParts(const std::string& dirs, char separator, std::vector<std::string>& collected) {
  if (dirs.empty()) return;
  for (const std::string& part : Split(dirs, separator)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!collected.empty()) collected.pop_back();
      continue;
    }
    collected.push_back(part);
  }
}

std::string MakeAbsoluteOf(const std::string& base, const std::string& path,
                           const PathStyle& style) {
  const std::string b = IncludeTrailing(Normalize(base, style), style);
  const std::string p = Normalize(path, style);
  if (HasRoot(p, style)) return p;
  std::vector<std::string> collected;
  const size_t base_root = RootLength(b, style);
  CollectParts(b.substr(base_root), style.separator, collected);
  const size_t last = p.rfind(style.separator);
  if (last != std::string::npos) CollectParts(p.substr(0, last), style.separator, collected);
  std::string result = b.substr(0, base_root);
  for (const std::string& part : collected) result += part + style.separator;
  return result + (last == std::string::npos ? p : p.substr(last + 1));
}

std::string ExtensionOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Directory entries sorted by name: the search order is the same on every file system.
std::vector<fs::directory_entry> SortedEntries(const std::string& directory) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(directory.empty() ? "." : directory, error);
  if (error) return entries;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return entries;
}

bool IsNonDirectory(const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_status status = entry.status(error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

std::string SearchDirectory(const std::string& directory, const std::string& masks, bool recursive,
                            int depth) {
  // Depth guards against pathological trees; link cycles are already excluded.
  if (depth > 256) return std::string();
  const std::vector<fs::directory_entry> entries = SortedEntries(directory);
  const std::string prefix = IncludeTrailing(directory, kLinux);
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (IsNonDirectory(entry) && MatchesMasks(masks, name)) return prefix + name;
  }
  if (!recursive) return std::string();
  for (const auto& entry : entries) {
    std::error_code error;
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    const std::string name = entry.path().filename().string();
    if (name == "." || name == "..") continue;
    const std::string found = SearchDirectory(prefix + name, masks, recursive, depth + 1);
    if (!found.empty()) return found;
  }
  return std::string();
}

}  // namespace

void CheckPathChars(const std::string& text) {
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c)) || c == '/') InvalidChar();
  }
}

std::string NormalizePath(const std::string& path) {
  return Normalize(path, kLinux);
}
std::string GetDir(const std::string& path) {
  return DirOf(path, kLinux);
}
std::string GetFileName(const std::string& path) {
  return FileNameOf(path, kLinux);
}
std::string GetExt(const std::string& path) {
  return ExtOf(path, kLinux);
}
std::string GetPathNoExt(const std::string& path) {
  return PathNoExtOf(path, kLinux);
}
std::string GetNameNoExt(const std::string& path) {
  return NameNoExtOf(path, kLinux);
}
std::string ChangeExt(const std::string& path, const std::string& extension) {
  return ChangeExtOf(path, extension, kLinux);
}
std::string GetDirChain(const std::string& path) {
  return DirChainOf(path, kLinux);
}
std::string SubDir(const std::string& path, int i) {
  return SubDirOf(path, i, kLinux);
}
std::vector<std::string> SplitDirs(const std::string& path) {
  return SplitDirsOf(path, kLinux);
}
std::string MakeAbsolutePath(const std::string& base, const std::string& path) {
  return MakeAbsoluteOf(base, path, kLinux);
}
std::string MakeAbsolutePath(const std::string& path) {
  return MakeAbsolutePath(CurrentDirectory(), path);
}
std::string IncludeTrailingSeparator(const std::string& text) {
  return IncludeTrailing(text, kLinux);
}

std::string CurrentDirectory() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? std::string() : current.string();
}

bool MatchesMasks(const std::string& masks, const std::string& file_name) {
  const std::string ext = ExtensionOfName(file_name);
  for (const std::string& mask : Split(masks, ';')) {
    const std::string trimmed = TrimSpaces(mask);
    const size_t dot = trimmed.rfind('.');
    const std::string mask_ext = dot == std::string::npos ? std::string() : trimmed.substr(dot + 1);
    if (EqualNoCase(ext, mask_ext)) return true;
  }
  return false;
}

std::string MaskExt(const std::string& masks, int n) {
  if (n < 0) return std::string();
  const std::vector<std::string> parts = Split(masks, ';');
  if (static_cast<size_t>(n) >= parts.size()) return std::string();
  const std::string mask = TrimSpaces(parts[static_cast<size_t>(n)]);
  const size_t dot = mask.rfind('.');
  return dot == std::string::npos ? std::string() : mask.substr(dot + 1);
}

bool HasFiles(const std::string& search_pattern) {
  const size_t slash = search_pattern.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : search_pattern.substr(0, slash);
  std::string mask = slash == std::string::npos ? search_pattern : search_pattern.substr(slash + 1);
  if (mask == "*.*") mask = "*";  // the Windows habit: every name, with or without a dot
  for (const auto& entry : SortedEntries(directory)) {
    const std::string name = entry.path().filename().string();
    if (fnmatch(mask.c_str(), name.c_str(), 0) == 0 && IsNonDirectory(entry)) return true;
  }
  return false;
}

std::string FindFileByMasks(const std::string& directory, const std::string& masks,
                            bool recursive) {
  return SearchDirectory(directory, masks, recursive, 0);
}

std::string FilterEntry(const std::string& description, const std::string& masks, bool show_masks) {
  return description + (show_masks ? " (" + masks + ")" : std::string()) + "|" + masks;
}

std::string AllFilesEntry(bool show_masks) {
  return FilterEntry("All files", "*.*", show_masks);
}

std::string AppendFilter(const std::string& filter, const std::string& entry) {
  return filter.empty() ? entry : filter + "|" + entry;
}

namespace windows_paths {

void CheckPathChars(const std::string& text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (IsBadWindowsChar(u) || u == '\\') InvalidChar();
  }
}

std::string NormalizePath(const std::string& path) {
  return Normalize(path, kWindows);
}
bool IsUncPath(const std::string& path) {
  return IsUnc(Normalize(path, kWindows), kWindows);
}

std::string GetDrive(const std::string& path) {
  const std::string p = Normalize(path, kWindows);
  if (IsUnc(p, kWindows)) {
    const size_t end = p.find('\\', 2);
    return p.substr(2, end == std::string::npos ? std::string::npos : end - 2);
  }
  const size_t colon = p.find(':');
  return colon == std::string::npos ? std::string() : p.substr(0, colon);
}

std::string GetDir(const std::string& path) {
  return DirOf(path, kWindows);
}
std::string GetFileName(const std::string& path) {
  return FileNameOf(path, kWindows);
}
std::string GetExt(const std::string& path) {
  return ExtOf(path, kWindows);
}
std::string GetPathNoExt(const std::string& path) {
  return PathNoExtOf(path, kWindows);
}
std::string GetNameNoExt(const std::string& path) {
  return NameNoExtOf(path, kWindows);
}
std::string ChangeExt(const std::string& path, const std::string& extension) {
  return ChangeExtOf(path, extension, kWindows);
}
std::string GetDirChain(const std::string& path) {
  return DirChainOf(path, kWindows);
}
std::string SubDir(const std::string& path, int i) {
  return SubDirOf(path, i, kWindows);
}
std::vector<std::string> SplitDirs(const std::string& path) {
  return SplitDirsOf(path, kWindows);
}
std::string MakeAbsolutePath(const std::string& base, const std::string& path) {
  return MakeAbsoluteOf(base, path, kWindows);
}
std::string IncludeTrailingBackslash(const std::string& text) {
  return IncludeTrailing(text, kWindows);
}

}  // namespace windows_paths

}  // namespace dactyra
