#include "tests/support/postgres_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace dactyra::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerPrograms = "/usr/lib/postgresql/15/bin";
constexpr const char* kServerLibraries = "/usr/lib/postgresql/15/lib";
constexpr const char* kServerShare = "/usr/share/postgresql/15";
constexpr uid_t kNobody = 65534;
constexpr const char* kSuperuser = "dactyra";

// The private tree's folders, laid out as the installed ones relative to each other.
constexpr const char* kTreePrograms = "lib/postgresql/15/bin";
constexpr const char* kTreeLibraries = "lib/postgresql/15/lib";
constexpr const char* kTreeShare = "share/postgresql/15";

// Runs a program (as nobody when root) with its output in `output`; its exit status.
int RunAsServerUser(const std::vector<std::string>& args, std::string* output,
                    const std::vector<int>& cores = {}) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], 1);
    ::dup2(pipe_ends[1], 2);
    const int null_input = ::open("/dev/null", O_RDONLY);
    if (null_input >= 0) ::dup2(null_input, 0);
    if (!cores.empty()) {
      // The server's processes inherit it: a benchmark's server stays on its cores.
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int core : cores) CPU_SET(core, &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
    }
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
    // The server keeps its files to itself; the test reads nothing of them.
    ::umask(077);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (count > 0) {
      if (output != nullptr) output->append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  if (port == 0) throw std::runtime_error("no free port on 127.0.0.1");
  return port;
}

void LinkEach(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path link = to / entry.path().filename();
    if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(entry.path(), link);
  }
}

void CopyReadable(const fs::path& from, const fs::path& to, fs::perms mode) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, mode);
}

// The private installation tree under root: programs copied, the rest linked, the
// extension's files added when built.
void MakeTree(const fs::path& root) {
  const fs::path programs = root / kTreePrograms;
  fs::create_directories(programs);
  for (const char* program : {"postgres", "initdb", "pg_ctl"}) {
    CopyReadable(fs::path(kServerPrograms) / program, programs / program, fs::perms(0755));
  }
  const fs::path libraries = root / kTreeLibraries;
  const fs::path share = root / kTreeShare;
  fs::create_directories(share / "extension");
  for (const fs::directory_entry& entry : fs::directory_iterator(kServerShare)) {
    if (entry.path().filename() == "extension") continue;
    fs::create_symlink(entry.path(), share / entry.path().filename());
  }
  const std::string module = DACTYRA_PG_MODULE;
  if (!module.empty()) {
    fs::create_directories(libraries);
    CopyReadable(module, libraries / fs::path(module).filename(), fs::perms(0755));
    // The module finds the engine beside itself.
    const fs::path engine = fs::path(module).parent_path() / "libdactyra.so.1";
    CopyReadable(engine, libraries / engine.filename(), fs::perms(0755));
    for (const fs::directory_entry& entry : fs::directory_iterator(DACTYRA_PG_EXTENSION_FILES)) {
      CopyReadable(entry.path(), share / "extension" / entry.path().filename(), fs::perms(0644));
    }
  }
  LinkEach(kServerLibraries, libraries);
  LinkEach(fs::path(kServerShare) / "extension", share / "extension");
}

void MakeWorldReadable(const fs::path& root) {
  fs::permissions(root, fs::perms(0755));
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms(0755));
  }
}

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};

}  // namespace

std::string PostgresUnavailableReason() {
  for (const char* program : {"postgres", "initdb", "pg_ctl"}) {
    if (::access((fs::path(kServerPrograms) / program).c_str(), X_OK) != 0) {
      return std::string("no PostgreSQL server programs in ") + kServerPrograms +
             " (postgresql-15 is not installed)";
    }
  }
  return "";
}

std::string ExtensionUnavailableReason() {
  const std::string unavailable = PostgresUnavailableReason();
  if (!unavailable.empty()) return unavailable;
  if (std::string(DACTYRA_PG_MODULE).empty()) {
    return "the server extension is not built in this tree: a module built with the "
           "sanitizers can not be loaded into the uninstrumented server";
  }
  return "";
}

TestPostgresServer::TestPostgresServer() : TestPostgresServer(Options()) {}

TestPostgresServer::TestPostgresServer(const Options& options) {
  std::string pattern = (fs::temp_directory_path() / "dactyra-pg-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  try {
    Initialize(options);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

void TestPostgresServer::Initialize(const Options& options) {
  MakeTree(folder_);
  MakeWorldReadable(folder_);
  bin_ = (fs::path(folder_) / kTreePrograms).string();
  data_ = folder_ + "/data";
  fs::create_directory(data_);
  if (::geteuid() == 0 && ::chown(data_.c_str(), kNobody, static_cast<gid_t>(kNobody)) != 0) {
    throw std::runtime_error("can not give the data folder to nobody");
  }
  std::string output;
  const int status = RunAsServerUser({bin_ + "/initdb", "-D", data_, "-U", kSuperuser,
                                      "--auth=trust", "--encoding=UTF8", "--locale=C", "--no-sync"},
                                     &output);
  if (status != 0) {
    throw std::runtime_error("initdb failed (" + std::to_string(status) + "):\n" + output);
  }
  {
    std::ofstream conf(data_ + "/postgresql.conf", std::ios::app);
    conf << "listen_addresses = '127.0.0.1'\n"
         << "unix_socket_directories = ''\n"
         << "max_connections = 40\n"
         << "shared_buffers = 16MB\n"
         << "fsync = on\n";
    for (const std::string& line : options.settings) conf << line << "\n";
  }
  {
    std::ofstream hba(data_ + "/pg_hba.conf", std::ios::trunc);
    for (const std::string& line : options.hba) hba << line << "\n";
    hba << "host all " << kSuperuser << " 127.0.0.1/32 trust\n"
        << "host all all 127.0.0.1/32 scram-sha-256\n";
  }
  cores_ = options.cores;
  port_ = FreePort();
  Start();
  StartWatchdog();
}

void TestPostgresServer::StartWatchdog() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const std::string pg_ctl = bin_ + "/pg_ctl";
  const pid_t child = ::fork();
  if (child == 0) {
    // Only its own pipe: a write end of another server's watchdog held here would keep that
    // one waiting.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ends[0]) ::close(fd);
    }
    char byte;
    while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::string ignored;
    RunAsServerUser({pg_ctl, "-D", data_, "-m", "immediate", "-w", "stop"}, &ignored);
    std::error_code error;
    fs::remove_all(folder_, error);
    ::_exit(0);
  }
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    throw std::runtime_error("fork failed");
  }
  watchdog_pipe_ = ends[1];
  watchdog_ = child;
}

TestPostgresServer::~TestPostgresServer() {
  if (running_) {
    std::string ignored_output;
    RunAsServerUser({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"},
                    &ignored_output);
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  if (watchdog_pipe_ >= 0) ::close(watchdog_pipe_);
  if (watchdog_ > 0) ::waitpid(watchdog_, nullptr, 0);
}

void TestPostgresServer::Start() {
  std::string output;
  // A port taken between the probe and the start is tried again with another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    output.clear();
    if (RunAsServerUser({bin_ + "/pg_ctl", "-D", data_, "-w", "-t", "60", "-l",
                         data_ + "/server.log", "-o", "-p " + std::to_string(port_), "start"},
                        &output, cores_) == 0) {
      running_ = true;
      return;
    }
    std::ifstream log(data_ + "/server.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find("could not bind") == std::string::npos) break;
    port_ = FreePort();
  }
  throw std::runtime_error("pg_ctl start failed:\n" + output);
}

void TestPostgresServer::Stop() {
  std::string output;
  if (RunAsServerUser({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "stop"}, &output) != 0) {
    throw std::runtime_error("pg_ctl stop failed:\n" + output);
  }
  running_ = false;
}

void TestPostgresServer::Kill() {
  std::ifstream pid_file(data_ + "/postmaster.pid");
  pid_t pid = 0;
  pid_file >> pid;
  if (pid <= 0) throw std::runtime_error("no postmaster.pid");
  // The backends first (children of the postmaster), so that none outlives it holding a
  // port or the shared memory.
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::ifstream list(children);
  for (pid_t child = 0; list >> child;) ::kill(child, SIGKILL);
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  running_ = false;
  // The next start finds the old lock file and checks that its process is gone.
}

std::string TestPostgresServer::Log() const {
  std::ifstream log(data_ + "/server.log");
  return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

std::string TestPostgresServer::Uri(const std::string& database) const {
  return "postgresql://" + std::string(kSuperuser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

std::string TestPostgresServer::ConnInfo(const std::string& database) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + kSuperuser +
         " dbname=" + database;
}

std::vector<std::string> TestPostgresServer::Execute(const std::string& sql,
                                                     const std::string& database) const {
  std::unique_ptr<PGconn, ConnectionCloser> connection(PQconnectdb(ConnInfo(database).c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("can not connect: ") + PQerrorMessage(connection.get()));
  }
  std::unique_ptr<PGresult, ResultClearer> result(PQexec(connection.get(), sql.c_str()));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  }
  std::vector<std::string> rows;
  for (int r = 0; r < PQntuples(result.get()); ++r) rows.push_back(PQgetvalue(result.get(), r, 0));
  return rows;
}

void TestPostgresServer::CreateDatabase(const std::string& name) const {
  Execute("CREATE DATABASE \"" + name + "\"");
}

}  // namespace dactyra::test
