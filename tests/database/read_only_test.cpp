// A database that can not be written here (its folder or the file is read-only) still opens:
// records are read and matched, nothing is created beside the file, and adding or clearing
// fails saying why.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

// Runs check in a child process that lacks the rights root has over every file: as root,
// the child becomes user nobody first. Returns the child's report, "" when every check held.
std::string InUnprivilegedChild(const std::function<std::string()>& check) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      report = "skip";
    } else {
      try {
        report = check();
      } catch (const std::exception& error) {
        report = std::string("unexpected exception: ") + error.what();
      }
    }
    const ssize_t written = ::write(channel[1], report.data(), report.size());
    ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child failed)";
  return report;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Adds a row through a connection that leaves its write-ahead log behind, as a program that
// was killed does.
void AddRowLeavingTheLog(const std::string& path, const std::vector<uint8_t>& features) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  sqlite3_db_config(connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection,
                               "INSERT INTO Fingerprints (Features, FingerID) VALUES (?1, 'log')",
                               -1, &insert, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(insert, 1, features.data(), static_cast<int>(features.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(connection);
}

struct ReadOnlyCase {
  const char* name;
  bool folder_read_only;
  bool file_read_only;
  bool log_left;  // a write-ahead log with one more record lies beside the file
};

class ReadOnlyDatabase : public testing::TestWithParam<ReadOnlyCase> {
 protected:
  void TearDown() override {
    ::chmod(folder_.Path("").c_str(), 0755);
    ::chmod(path_.c_str(), 0644);
  }
  test::TempFolder folder_;
  std::string path_ = folder_.Path("DactyraDemo.db");
};

TEST_P(ReadOnlyDatabase, OpensForReadingAndRefusesWritesSayingWhy) {
  const ReadOnlyCase& c = GetParam();
  CFingerprintDatabase::CreateFromTemplate(path_);
  {
    CFingerprintDatabase db;
    db.Open("SQLite", path_, "", "", nullptr);
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> features = test::MakeFeatures(50, i);
      db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "kept");
    }
  }
  if (c.log_left) AddRowLeavingTheLog(path_, test::MakeFeatures(51, 3));
  const int32_t expected = c.log_left ? 3 : 2;
  ASSERT_EQ(::chmod(folder_.Path("").c_str(), c.folder_read_only ? 0555 : 0755), 0);
  ASSERT_EQ(::chmod(path_.c_str(), c.file_read_only ? 0444 : 0644), 0);
  const std::set<std::string> before = FilesIn(folder_.Path(""));

  const std::string report = InUnprivilegedChild([&]() -> std::string {
    std::string failures;
    CFingerprintDatabase db;
    db.Open("SQLite", path_, "", "", nullptr);
    if (!db.IsConnected() || !db.IsReadOnly()) failures += "not open read-only; ";
    if (db.GetRecordCount() != expected) {
      failures += "records: " + std::to_string(db.GetRecordCount()) + "; ";
    }
    const std::vector<uint8_t> features = test::MakeFeatures(52);
    for (const auto& [what, write] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"Can not add record to the database",
              [&] {
                db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "new");
              }},
             {"Can not clear database", [&] { db.Clear(); }}}) {
      try {
        write();
        failures += what + ": no error; ";
      } catch (const CException& error) {
        const std::string text = error.what();
        if (text.rfind(what + "\nSQLite error:\n\tCode = 00000008", 0) != 0 ||
            text.find("opened read-only: \"" + path_ + "\" or its folder") == std::string::npos) {
          failures += "message: " + text + "; ";
        }
        // Clearing empties memory first; a refused record leaves nothing there.
        if (what.rfind("Can not add", 0) == 0 && db.GetRecordCount() != expected) {
          failures += "the refused record stayed in memory; ";
        }
      }
    }
    db.Close();
    return failures;
  });
  if (report == "skip") GTEST_SKIP() << "can not run as an unprivileged user";
  EXPECT_EQ(report, "");
  EXPECT_EQ(FilesIn(folder_.Path("")), before) << "nothing created or removed beside the file";
}

INSTANTIATE_TEST_SUITE_P(
    Database, ReadOnlyDatabase,
    testing::Values(ReadOnlyCase{"ReadOnlyFolder", true, false, false},
                    ReadOnlyCase{"ReadOnlyFile", false, true, false},
                    ReadOnlyCase{"ReadOnlyFileAndFolder", true, true, false},
                    ReadOnlyCase{"ReadOnlyFolderWithALogLeftBehind", true, false, true}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dactyra
