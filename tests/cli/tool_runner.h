// Runs the dactyra tool in a child process and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace dactyra::test {

struct ToolRun {
  int status = -1;  // the exit status; -1 when the tool did not exit normally
  std::string out;
  std::string err;  // empty when merged into out
};

struct ToolOptions {
  // The executable; a copy placed elsewhere keeps its default files away from the build.
  std::string tool = DACTYRA_TOOL;
  // Run as user nobody when the test runs as root, so that file modes bind. Nobody may not
  // reach the build or the checkout (a home folder of mode 0700): such a run takes a copy of
  // the tool and of its fixtures (ToolFolder::CopyTool, CopyFixture).
  bool unprivileged = false;
  // "NAME=value" settings added to the tool's environment.
  std::vector<std::string> environment;
  // The folder the tool runs in; empty keeps the test's own.
  std::string folder;
  // Standard error goes where standard output goes, so that out holds both in the order
  // written.
  bool merge_output = false;
  // When positive, the largest file in bytes the tool may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored, so that a write beyond it fails as on a full disk. Its own output is not bound.
  long long file_size_limit = 0;
};

// Standard input is /dev/null (not a terminal).
ToolRun RunTool(const std::vector<std::string>& args, const ToolOptions& options = {});

// As RunTool, with standard input a terminal on which `typed` is typed.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& typed);

// True when RunTool can drop to an unprivileged user (or needs not).
bool CanRunUnprivileged();

// A folder of its own under the system's temporary folder, readable by every user, removed
// with everything in it.
class ToolFolder {
 public:
  ToolFolder();
  ~ToolFolder();
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // Writes text to the file name in the folder.
  void Write(const std::string& name, const std::string& text) const;
  // A copy of the tool in this folder, so that its default database and settings live here.
  std::string CopyTool() const;
  // A copy of a fixture image (Fixture) in this folder, readable by every user.
  std::string CopyFixture(const std::string& name) const;

 private:
  std::string path_;
};

// A committed fingerprint image (tests/data/app): "101_1" gives its path.
std::string Fixture(const std::string& name);

}  // namespace dactyra::test
