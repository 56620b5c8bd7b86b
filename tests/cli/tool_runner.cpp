#include "tests/cli/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace dactyra::test {
namespace {

constexpr uid_t kNobody = 65534;

// Appends what arrives on each pipe to its text until the child closes it. Polling all of
// them at once cannot block on one that the child leaves full while writing another.
void ReadUntilClosed(const std::vector<std::pair<int, std::string*>>& pipes) {
  std::vector<pollfd> polled;
  for (const auto& pipe : pipes) polled.push_back({pipe.first, POLLIN, 0});
  size_t open = polled.size();
  char buffer[4096];
  while (open > 0) {
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t count = ::read(polled[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        pipes[i].second->append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(polled[i].fd);
        polled[i].fd = -1;  // poll skips it from now on
        --open;
      }
    }
  }
  for (const pollfd& left : polled) {
    if (left.fd >= 0) ::close(left.fd);
  }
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
// `typed` is written to `terminal` when given. The output comes through pipes: a file would
// be bound by the file size limit too.
ToolRun Run(const std::vector<std::string>& args, const ToolOptions& options, int input,
            int terminal, const std::string& typed) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || (!options.merge_output && ::pipe2(err, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe2 failed");
  }
  std::vector<std::string> words = {options.tool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    if (terminal >= 0) ::close(terminal);
    const int err_to = options.merge_output ? out[1] : err[1];
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err_to, 2) < 0) {
      ::_exit(126);
    }
    if (options.unprivileged && ::geteuid() == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
      if (::access(argv[0], X_OK) != 0) {
        const std::string why =
            "test: user nobody can not run " + words[0] + ": run a copy (ToolFolder::CopyTool)\n";
        const ssize_t written = ::write(STDERR_FILENO, why.data(), why.size());
        static_cast<void>(written);
        ::_exit(126);
      }
    }
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit > 0) {
      const rlim_t bytes = static_cast<rlim_t>(options.file_size_limit);
      const rlimit limit = {bytes, bytes};
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(126);
      }
    }
    for (const std::string& setting : options.environment) {
      const size_t equals = setting.find('=');
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input);
  ::close(out[1]);
  if (err[1] >= 0) ::close(err[1]);
  if (terminal >= 0 && !typed.empty()) {
    const ssize_t written = ::write(terminal, typed.data(), typed.size());
    static_cast<void>(written);
  }
  ToolRun run;
  std::vector<std::pair<int, std::string*>> pipes = {{out[0], &run.out}};
  if (err[0] >= 0) pipes.push_back({err[0], &run.err});
  ReadUntilClosed(pipes);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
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
  // The tool finds the scanner manager beside itself, by the name it was linked with.
  const std::filesystem::path tool_folder = std::filesystem::path(DACTYRA_TOOL).parent_path();
  std::filesystem::copy_file(tool_folder / DACTYRA_SENSIQ_SONAME, Path(DACTYRA_SENSIQ_SONAME));
  return copy;
}

std::string ToolFolder::CopyFixture(const std::string& name) const {
  const std::string copy = Path(name + ".png");
  std::filesystem::copy_file(Fixture(name), copy);
  ::chmod(copy.c_str(), 0644);
  return copy;
}

std::string Fixture(const std::string& name) {
  return std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png";
}

}  // namespace dactyra::test
