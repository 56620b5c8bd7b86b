// One database shared with another program while something in this process opens and closes
// a file of it, as a file dialog telling each file's type does: nothing either program stored
// may be lost, and the other program must see that this one still uses the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/fingerprint_database.h"
#include "database/sqlite_ofd_vfs.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

// Runs SQL through the sqlite3 shell, a program of its own with SQLite's own locking.
int Shell(const std::string& database, const std::string& sql) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execl(DACTYRA_SQLITE3_SHELL, "sqlite3", "-batch", "-bail", database.c_str(), sql.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kind of lock (F_RDLCK, F_WRLCK, F_UNLCK for none) that another process finds held
// against a write lock of the byte at offset: what it learns about the users of the file.
int LockSeenFromAnotherProcess(const std::string& file, off_t offset) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    const int fd = ::open(file.c_str(), O_RDONLY);
    const int type = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 ? lock.l_type : -1;
    ::_exit(::write(channel[1], &type, sizeof type) == sizeof type ? 0 : 1);
  }
  ::close(channel[1]);
  int type = -1;
  if (::read(channel[0], &type, sizeof type) != sizeof type) type = -1;
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return type;
}

// The first byte of a database's shared range, read-locked by every connection in WAL mode,
// and the byte of the -shm file every user keeps read-locked.
constexpr off_t kDatabaseSharedByte = 0x40000002;
constexpr off_t kShmInUseByte = 128;

// Rows and the integrity check through SQLite's own VFS, after every connection has closed.
struct FileState {
  int rows = -1;
  std::string integrity;
};

FileState ReadState(const std::string& database) {
  FileState state;
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM Fingerprints", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      state.rows = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      state.integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return state;
}

void Add(CFingerprintDatabase& db, int seed) {
  const std::vector<uint8_t> features = test::MakeFeatures(static_cast<uint8_t>(seed), seed);
  db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "here");
}

constexpr int kOtherRows = 80;
const std::string kInsertOtherRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
    std::to_string(kOtherRows) +
    ") INSERT INTO Fingerprints (Features, FingerID) SELECT zeroblob(40), 'other' FROM n";

struct SharingCase {
  const char* name;
  // The file opened and closed here while the database is open: the database itself (""),
  // a file beside it ("-shm"), or none (nullptr).
  const char* touched_suffix;
  // The other program is a second connection of this process, as a second database object
  // would open it, rather than the sqlite3 shell.
  bool other_in_this_process;
};

class SharedDatabase : public testing::TestWithParam<SharingCase> {
 protected:
  // What the other program does, in its own connection, closed when it returns.
  void Other(const std::string& sql) {
    if (!GetParam().other_in_this_process) {
      EXPECT_EQ(Shell(path_, sql), 0) << sql;
      return;
    }
    sqlite3* connection = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(path_.c_str(), &connection, SQLITE_OPEN_READWRITE, OfdLockingVfsName()),
        SQLITE_OK);
    sqlite3_busy_timeout(connection, 5000);
    EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(connection);
  }

  test::TempFolder folder_;
  std::string path_ = folder_.Path("DactyraDemo.db");
};

TEST_P(SharedDatabase, KeepsWhatBothProgramsStored) {
  CFingerprintDatabase::CreateFromTemplate(path_);
  {
    CFingerprintDatabase db;
    db.Open("SQLite", path_, "", "", nullptr);
    Add(db, 1);
    if (GetParam().touched_suffix != nullptr) {
      const int fd = ::open((path_ + GetParam().touched_suffix).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      char header[16];
      ASSERT_EQ(::read(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
      ::close(fd);
    }
    EXPECT_EQ(LockSeenFromAnotherProcess(path_, kDatabaseSharedByte), F_RDLCK) << "database";
    EXPECT_EQ(LockSeenFromAnotherProcess(path_ + "-shm", kShmInUseByte), F_RDLCK) << "-shm";
    // A reader that comes and goes: alone with the file, it would checkpoint and delete the
    // write-ahead log this connection goes on writing into.
    Other("SELECT COUNT(*) FROM Fingerprints");
    EXPECT_TRUE(std::filesystem::exists(path_ + "-wal")) << "the other program thought it alone";
    Add(db, 2);
    Other(kInsertOtherRows);
    Add(db, 3);
    db.Close();
  }
  const FileState state = ReadState(path_);
  EXPECT_EQ(state.rows, 3 + kOtherRows);
  EXPECT_EQ(state.integrity, "ok");

  // And the records load again as this program stored them.
  CFingerprintDatabase db;
  Other("DELETE FROM Fingerprints WHERE FingerID = 'other'");
  db.Open("SQLite", path_, "", "", nullptr);
  EXPECT_EQ(db.GetRecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Sqlite, SharedDatabase,
    testing::Values(
        // The kernel drops a process's POSIX locks on a file when any of its descriptors of
        // the file closes: the database file's locks tell others the file is in use ...
        SharingCase{"DatabaseFileOpenedAndClosed", "", false},
        // ... and so does the in-use lock of the -shm file; losing it lets the next program
        // clear the wal-index this connection still works from.
        SharingCase{"ShmFileOpenedAndClosed", "-shm", false},
        // Connections within one process keep each other's locks apart.
        SharingCase{"SecondConnectionInThisProcess", nullptr, true}),
    [](const testing::TestParamInfo<SharingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dactyra
