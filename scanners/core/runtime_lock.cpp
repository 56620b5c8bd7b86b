#include "scanners/core/runtime_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dactyra::scanners {
namespace {

std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

// Why the folder can not be this user's own, empty when it can: it is created 0700, and
// refused when it is a link or belongs to someone else (a shared /tmp).
std::string FolderProblem(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != geteuid()) return "owned by another user";
  return "";
}

// Lock names come from the program itself, but keep them to one plain file name anyway.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos;
}

}  // namespace

std::string RuntimeLockFolder() {
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/dactyra";
  return "/tmp/dactyra-" + std::to_string(geteuid());
}

std::string RuntimeLockFolderProblem() {
  const std::string folder = RuntimeLockFolder();
  const std::string problem = FolderProblem(folder);
  if (problem.empty()) return "";
  return "Can not use the lock folder " + folder + ": " + problem;
}

void SetRuntimeLockFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder;
}

bool RuntimeLock::TryLock(const std::string& name) {
  Unlock();
  if (!PlainName(name)) return false;
  const std::string folder = RuntimeLockFolder();
  if (!FolderProblem(folder).empty()) return false;
  const std::string path = folder + "/" + name + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void RuntimeLock::Unlock() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor releases the flock
  fd_ = -1;
}

}  // namespace dactyra::scanners
