// Process-wide markers shared between programs of one user (one program instance uses a
// sensor; a scanner is in use by another process): an exclusive flock on a file in the
// user's runtime folder. The kernel drops the lock when the holder dies, so a crashed
// program never leaves a scanner marked busy.
#pragma once

#include <string>

namespace dactyra::scanners {

class RuntimeLock {
 public:
  RuntimeLock() = default;
  RuntimeLock(const RuntimeLock&) = delete;
  RuntimeLock& operator=(const RuntimeLock&) = delete;
  ~RuntimeLock() { Unlock(); }

  // Takes the lock named name without waiting. False when another holder has it or the
  // file cannot be opened safely (a symbolic link, another owner).
  bool TryLock(const std::string& name);
  void Unlock();
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// "$XDG_RUNTIME_DIR/dactyra" when that is an absolute path, else "/tmp/dactyra-<uid>";
// created with mode 0700.
std::string RuntimeLockFolder();
// Why no marker can be taken there ("Can not use the lock folder /tmp/dactyra-0: owned by
// another user"); empty when the folder is this user's own. A scanner that needs a marker is
// refused then, so the program says why its scanners are missing.
std::string RuntimeLockFolderProblem();
// Tests keep their markers apart from a running program's; empty restores the default.
void SetRuntimeLockFolder(const std::string& folder);

}  // namespace dactyra::scanners
