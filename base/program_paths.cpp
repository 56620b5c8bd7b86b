#include "base/program_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/exception.h"
#include "base/paths.h"

namespace dactyra {

std::string ProgramFilePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramDirectory() {
  const std::string program = ProgramFilePath();
  if (program.empty()) throw CException("Can not find program directory");
  return GetDir(program);
}

bool IsDirectoryWritable(const std::string& directory) {
  return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool IsSystemDirectory(const std::string& directory) {
  for (const std::string root : {"/usr", "/bin", "/sbin"}) {
    if (directory.compare(0, root.size(), root) == 0 &&
        (directory.size() == root.size() || directory[root.size()] == '/')) {
      return true;
    }
  }
  return false;
}

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  throw CException("Can not find home directory");
}

}  // namespace

std::string UserProgramFolder(UserFolderKind kind) {
  const char* variable = kind == UserFolderKind::kConfig ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
  const char* value = std::getenv(variable);
  std::string base;
  if (value != nullptr && value[0] == '/') {
    base = value;
  } else {
    base = HomeDirectory() + (kind == UserFolderKind::kConfig ? "/.config" : "/.local/share");
  }
  return IncludeTrailingSeparator(base) + kProgramName;
}

std::string ProgramFileFolder(UserFolderKind kind) {
  const std::string directory = ProgramDirectory();
  if (IsDirectoryWritable(directory) && !IsSystemDirectory(directory)) return directory;
  return UserProgramFolder(kind);
}

void CreateDirectories(const std::string& directory) {
  struct stat info;
  if (directory.empty() || (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    return;
  }
  const std::string parent = GetDir(directory);
  if (parent != directory) CreateDirectories(parent);
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    throw CException("Can not create directory \"" + directory + "\"");
  }
}

}  // namespace dactyra
