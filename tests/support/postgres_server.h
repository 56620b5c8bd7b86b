// Throwaway PostgreSQL servers for tests: initdb and pg_ctl in a temporary folder, run as
// user nobody when the test runs as root, listening on 127.0.0.1 only on a free port, and
// stopped (then removed) when the object goes, also when a test fails half-way.
//
// The server runs from a private installation tree: its programs copied (PostgreSQL finds
// its library and share folders relative to its own program, through the real path), every
// installed library and extension file linked, and the program's own extension added. So
// `CREATE EXTENSION dactyra` loads the extension as an installed one would load, without
// writing into the system's PostgreSQL folders, and a checkout in a 0700 home works: the
// tree is world-readable.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dactyra::test {

// Empty when a server can be started here; else why not (no server programs installed).
std::string PostgresUnavailableReason();
// Empty when the program's extension was built; else why not.
std::string ExtensionUnavailableReason();

class TestPostgresServer {
 public:
  struct Options {
    // Lines added to postgresql.conf.
    std::vector<std::string> settings;
    // The cores the server's processes may run on (empty: any), for benchmarks.
    std::vector<int> cores;
    // Lines put first in pg_hba.conf (the superuser "dactyra" is trusted on 127.0.0.1;
    // every other role needs its password).
    std::vector<std::string> hba;
  };

  // Starts the server; std::runtime_error with initdb's or pg_ctl's output on failure.
  TestPostgresServer();
  explicit TestPostgresServer(const Options& options);
  ~TestPostgresServer();
  TestPostgresServer(const TestPostgresServer&) = delete;
  TestPostgresServer& operator=(const TestPostgresServer&) = delete;

  int Port() const { return port_; }
  // "postgresql://dactyra@127.0.0.1:PORT/DATABASE".
  std::string Uri(const std::string& database = "postgres") const;
  // "host=127.0.0.1 port=PORT user=dactyra dbname=DATABASE".
  std::string ConnInfo(const std::string& database = "postgres") const;

  // Runs statements as the superuser; std::runtime_error with the server's message on
  // failure. Returns the first column of every row of the last statement's result.
  std::vector<std::string> Execute(const std::string& sql,
                                   const std::string& database = "postgres") const;
  void CreateDatabase(const std::string& name) const;

  // What the server wrote to its log so far.
  std::string Log() const;

  // pg_ctl stop (fast) and start again on the same port and data.
  void Stop();
  void Start();
  // SIGKILL to the server's main process and every process of it, as a crash would end it.
  void Kill();

 private:
  void Initialize(const Options& options);
  // A process that waits for this one to end, however it ends, and then stops the server and
  // removes its folder: a test that aborts leaves no server behind.
  void StartWatchdog();
  std::string folder_;
  std::string data_;
  std::string bin_;
  std::vector<int> cores_;
  int port_ = 0;
  bool running_ = false;
  int watchdog_pipe_ = -1;
  pid_t watchdog_ = -1;
};

}  // namespace dactyra::test
