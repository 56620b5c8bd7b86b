#include "tool_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dactyra::test {
namespace {

constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file for one output stream of the child; reading files instead of pipes cannot block.
std::string OutputFile(int& descriptor) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dactyra-out-XXXXXX").string();
  descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) throw std::runtime_error("mkstemp failed");
  return pattern;
}

}  // namespace

bool CanRunUnprivileged() {
  if (::geteuid() != 0) return true;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Runs the tool with standard input `input` (closed in the parent once the child runs);
// `typed` is written to `terminal` when given.
ToolRun Run(const std::vector<std::string>& args, const ToolOptions& options, int input,
            int terminal, const std::string& typed) {
  int out = -1;
  int err = -1;
  const std::string out_path = OutputFile(out);
  const std::string err_path = OutputFile(err);
  std::vector<std::string> words = {options.tool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    if (terminal >= 0) ::close(terminal);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(126);
    }
    if (options.unprivileged && ::geteuid() == 0 &&
        (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    for (const std::string& setting : options.environment) {
      const size_t equals = setting.find('=');
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input);
  if (terminal >= 0 && !typed.empty()) {
    const ssize_t written = ::write(terminal, typed.data(), typed.size());
    static_cast<void>(written);
  }
  ToolRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  ::close(out);
  ::close(err);
  run.out = ReadAll(out_path);
  run.err = ReadAll(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  if (terminal >= 0) ::close(terminal);
  return run;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const ToolOptions& options) {
  return Run(args, options, ::open("/dev/null", O_RDONLY), -1, "");
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
  int terminal = -1;
  int input = -1;
  if (::openpty(&terminal, &input, nullptr, nullptr, nullptr) != 0) return ToolRun();
  return Run(args, ToolOptions(), input, terminal, typed);
}

ToolFolder::ToolFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dactyra-cli-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

ToolFolder::~ToolFolder() {
  ::chmod(path_.c_str(), 0755);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ToolFolder::Write(const std::string& name, const std::string& text) const {
  std::ofstream(Path(name), std::ios::binary) << text;
}

std::string ToolFolder::CopyTool() const {
  const std::string copy = Path("dactyra");
  std::filesystem::copy_file(DACTYRA_TOOL, copy);
  ::chmod(copy.c_str(), 0755);
  // The tool finds the scanner manager beside itself.
  const std::filesystem::path tool_folder = std::filesystem::path(DACTYRA_TOOL).parent_path();
  std::filesystem::copy_file(tool_folder / "libsensiq.so", Path("libsensiq.so"));
  return copy;
}

std::string Fixture(const std::string& name) {
  return std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png";
}

}  // namespace dactyra::test
