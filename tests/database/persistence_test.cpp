// The database on real files: creating, opening, adding, clearing and closing, the stages and
// progress of an open, working offline, and what a crash leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

using test::MakeFeatures;

// Records every stage and progress report; can stop the loading at the first step report.
class RecordingCallback : public IArcDBOpenCallback {
 public:
  void SetStage(const std::string& stage) override { stages.push_back(stage); }
  bool Progress(bool step, int32_t value) override {
    (step ? steps : announcements).push_back(value);
    // Lets the first row find the 300 ms period over, so that a step report comes.
    if (!step && delay_loading) std::this_thread::sleep_for(std::chrono::milliseconds(350));
    return !(step && stop_at_first_step);
  }
  std::vector<std::string> stages;
  std::vector<int32_t> announcements;
  std::vector<int32_t> steps;
  bool delay_loading = false;
  bool stop_at_first_step = false;
};

const std::vector<std::string> kOpenStages = {"Opening connection",
                                              "Retrieving record count",
                                              "Allocating memory",
                                              "Opening recordset in forward only mode",
                                              "Loading data",
                                              "Opening recordset",
                                              "Done"};

class DatabaseFile : public testing::Test {
 protected:
  void SetUp() override { CFingerprintDatabase::CreateFromTemplate(path_); }

  void Open(CFingerprintDatabase& db, IArcDBOpenCallback* callback = nullptr) {
    db.Open("SQLite", path_, "", "", callback);
  }

  int32_t Add(CFingerprintDatabase& db, uint8_t g, const std::string& finger_id) {
    const std::vector<uint8_t> features = MakeFeatures(g, db.GetRecordCount());
    return db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), finger_id);
  }

  test::TempFolder folder_;
  std::string path_ = folder_.Path("DactyraDemo.db");
};

TEST_F(DatabaseFile, TemplateOpensAsAnEmptyDatabase) {
  CFingerprintDatabase db;
  RecordingCallback callback;
  Open(db, &callback);
  EXPECT_TRUE(db.IsConnected());
  EXPECT_EQ(db.GetRecordCount(), 0);
  EXPECT_EQ(db.GetDataSource(), path_);
  EXPECT_EQ(db.GetProvider(), "SQLite");
  EXPECT_EQ(callback.stages, kOpenStages);
  EXPECT_EQ(callback.announcements, std::vector<int32_t>{0});
  db.Close();
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.GetDataSource(), "");
}

TEST_F(DatabaseFile, RecordsOutliveTheProgramWithTheirIds) {
  std::vector<std::vector<uint8_t>> written;
  {
    CFingerprintDatabase db;
    Open(db);
    for (int i = 0; i < 5; ++i) {
      written.push_back(MakeFeatures(static_cast<uint8_t>(100 + i % 2), i));
      EXPECT_EQ(db.AddRecord(written.back().data(), static_cast<uint32_t>(written.back().size()),
                             "finger " + std::to_string(i)),
                i);
      EXPECT_EQ(db.GetRecordId(i), i + 1);
    }
    db.Close();
  }
  CFingerprintDatabase db;
  RecordingCallback callback;
  Open(db, &callback);
  EXPECT_EQ(callback.announcements, std::vector<int32_t>{5});
  ASSERT_EQ(db.GetRecordCount(), 5);
  EXPECT_EQ(db.GetRecordCapacity(), 8) << "pre-sized from the row count";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(db.GetRecordId(i), i + 1);
    EXPECT_EQ(db.GetFingerId(i), "finger " + std::to_string(i));
    ASSERT_EQ(db.GetFeaturesLength(i), written[i].size());
    EXPECT_EQ(std::memcmp(db.GetFeatures(i), written[i].data(), written[i].size()), 0);
  }
}

TEST_F(DatabaseFile, IsAnOrdinarySqliteFileWithOneRowPerRecord) {
  const std::vector<uint8_t> features = MakeFeatures(77, 3);
  {
    CFingerprintDatabase db;
    Open(db);
    db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), std::string(60, 'L'));
    db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "second");
  }  // the destructor closes
  EXPECT_FALSE(std::filesystem::exists(path_ + "-wal")) << "closing checkpoints the log";
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(connection, "SELECT ID, Features, FingerID FROM Fingerprints ORDER BY ID",
                         -1, &statement, nullptr),
      SQLITE_OK);
  std::vector<std::string> finger_ids;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    EXPECT_EQ(sqlite3_column_int(statement, 0), static_cast<int>(finger_ids.size()) + 1);
    ASSERT_EQ(sqlite3_column_type(statement, 1), SQLITE_BLOB);
    ASSERT_EQ(sqlite3_column_bytes(statement, 1), static_cast<int>(features.size()));
    EXPECT_EQ(std::memcmp(sqlite3_column_blob(statement, 1), features.data(), features.size()), 0);
    finger_ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(connection);
  EXPECT_EQ(finger_ids, (std::vector<std::string>{std::string(50, 'L'), "second"}));
}

TEST_F(DatabaseFile, ClearDeletesEveryRowAndIdsAreNeverReused) {
  CFingerprintDatabase db;
  Open(db);
  Add(db, 1, "a");
  Add(db, 2, "b");
  db.Clear();
  EXPECT_TRUE(db.IsConnected());
  EXPECT_EQ(db.GetRecordCount(), 0);
  EXPECT_EQ(Add(db, 3, "c"), 0);
  EXPECT_EQ(db.GetRecordId(0), 3);
  db.Close();
  Open(db);
  ASSERT_EQ(db.GetRecordCount(), 1);
  EXPECT_EQ(db.GetRecordId(0), 3);
  EXPECT_EQ(db.GetFingerId(0), "c");
}

TEST_F(DatabaseFile, StopDuringLoadingKeepsWhatWasLoadedAndStaysConnected) {
  {
    CFingerprintDatabase db;
    Open(db);
    for (int i = 0; i < 20; ++i) Add(db, static_cast<uint8_t>(i), "x");
  }
  CFingerprintDatabase db;
  RecordingCallback callback;
  callback.delay_loading = true;
  callback.stop_at_first_step = true;
  Open(db, &callback);
  EXPECT_EQ(callback.steps, std::vector<int32_t>{0});
  EXPECT_EQ(callback.stages, kOpenStages);
  EXPECT_EQ(db.GetRecordCount(), 0);
  EXPECT_TRUE(db.IsConnected());
  EXPECT_EQ(Add(db, 5, "after stop"), 0);
  EXPECT_EQ(db.GetRecordId(0), 21);
  db.Close();
  Open(db);
  EXPECT_EQ(db.GetRecordCount(), 21);
}

void Execute(const std::string& path, const char* sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(connection);
}

struct FailedWriteCase {
  const char* name;
  const char* refuse;  // SQL run beside the open database so that the next row fails
  const char* allow;   // SQL that lets rows in again
  const char* message;
};

class FailedWrite : public DatabaseFile, public testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrite, LeavesNothingInMemoryAndNoTransactionOpen) {
  const FailedWriteCase& c = GetParam();
  CFingerprintDatabase db;
  Open(db);
  ASSERT_EQ(Add(db, 20, "stored"), 0);
  Execute(path_, c.refuse);
  try {
    Add(db, 20, "refused");
    FAIL() << "written";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
  // The store holds what the table holds: no record ID 0 left to be found as a duplicate.
  ASSERT_EQ(db.GetRecordCount(), 1);
  GCursor cursor;
  db.StartGSearch(MakeFeatures(20).data(), &cursor);
  EXPECT_EQ(db.NextGCandidate(&cursor), 0);
  EXPECT_EQ(db.NextGCandidate(&cursor), -1);
  EXPECT_TRUE(db.IsConnected());

  Execute(path_, c.allow);
  EXPECT_EQ(Add(db, 21, "accepted"), 1);
  EXPECT_EQ(db.GetFingerId(1), "accepted");
  EXPECT_GT(db.GetRecordId(1), 1);
  db.Close();
  Open(db);
  ASSERT_EQ(db.GetRecordCount(), 2);
  EXPECT_EQ(db.GetFingerId(0), "stored");
  EXPECT_EQ(db.GetFingerId(1), "accepted");
}

INSTANTIATE_TEST_SUITE_P(
    Database, FailedWrite,
    testing::Values(
        // The file refuses the row (as a lock held too long or a full disk would).
        FailedWriteCase{"RefusedByTheFile",
                        "CREATE TRIGGER refuse BEFORE INSERT ON Fingerprints BEGIN SELECT "
                        "RAISE(ABORT, 'refused'); END",
                        "DROP TRIGGER refuse",
                        "Can not add record to the database\nSQLite error:\n\tCode = "
                        "00000713\n\tCode meaning = constraint failed\n\tSource = "
                        "SQLite\n\tDescription = refused"},
        // The row is written, then taken back before the commit.
        FailedWriteCase{"RecordIdBeyond32Bits",
                        "UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'Fingerprints'",
                        "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'Fingerprints'",
                        "Can not add record to the database\nSQLite error:\n\tCode = "
                        "0000000d\n\tCode meaning = database or disk is full\n\tSource = "
                        "SQLite\n\tDescription = The record ID would not fit in 32 bits"}),
    [](const testing::TestParamInfo<FailedWriteCase>& info) { return info.param.name; });

TEST(OfflineDatabase, KeepsRecordsInMemoryWithIdZero) {
  CFingerprintDatabase db;
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.GetDataSource(), "");
  const std::vector<uint8_t> features = MakeFeatures(12);
  EXPECT_EQ(db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "offline"), 0);
  EXPECT_EQ(db.GetRecordId(0), 0);
  db.Clear();
  EXPECT_EQ(db.GetRecordCount(), 0);
  db.Close();
}

TEST_F(DatabaseFile, OverLongRecordIsRefusedAndNotStored) {
  CFingerprintDatabase db;
  Open(db);
  std::vector<uint8_t> features = MakeFeatures(50);
  features.resize(10001);
  try {
    db.AddRecord(features.data(), 10001, "big");
    FAIL() << "added";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Can not add record to the database");
  }
  EXPECT_EQ(db.GetRecordCount(), 0);
  db.Close();
  Open(db);
  EXPECT_EQ(db.GetRecordCount(), 0);
}

TEST(DatabaseSizing, PresizesToPowersOfTwoThenMultiplesOf131072) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},
                                               {1, 1},
                                               {2, 2},
                                               {3, 4},
                                               {1000, 1024},
                                               {65536, 65536},
                                               {65537, 131072},
                                               {131072, 131072},
                                               {131073, 262144},
                                               {100000, 131072},
                                               {2147483647, 2147483647}};
  for (const auto& [count, capacity] : cases) {
    EXPECT_EQ(CFingerprintDatabase::PresizeCapacity(count), capacity) << count;
  }
}

// Runs `child` in a forked process that reports through `pipe_out`; returns its pid.
template <typename Child>
pid_t Fork(int pipe_out, Child child) {
  const pid_t pid = fork();
  if (pid == 0) {
    child(pipe_out);
    _exit(0);
  }
  return pid;
}

TEST_F(DatabaseFile, SigkillDuringEnrollmentLosesNoReportedRecord) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = Fork(fds[1], [this](int out) {
    try {
      CFingerprintDatabase db;
      db.Open("SQLite", path_, "", "", nullptr);
      for (int i = 0;; ++i) {
        const std::vector<uint8_t> features = MakeFeatures(static_cast<uint8_t>(i % 200), i);
        const int32_t index = db.AddRecord(features.data(), static_cast<uint32_t>(features.size()),
                                           "killed " + std::to_string(i));
        const int32_t id = db.GetRecordId(index);
        if (write(out, &id, sizeof id) != sizeof id) _exit(3);
      }
    } catch (...) {
      _exit(2);
    }
  });
  close(fds[1]);
  std::set<int32_t> reported;
  int32_t id = 0;
  while (reported.size() < 40 && read(fds[0], &id, sizeof id) == sizeof id) reported.insert(id);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  while (read(fds[0], &id, sizeof id) == sizeof id) reported.insert(id);
  close(fds[0]);
  ASSERT_GE(reported.size(), 40u);

  CFingerprintDatabase db;
  ASSERT_NO_THROW(db.Open("SQLite", path_, "", "", nullptr));
  std::set<int32_t> stored;
  for (int32_t i = 0; i < db.GetRecordCount(); ++i) {
    stored.insert(db.GetRecordId(i));
    EXPECT_EQ(db.GetFingerId(i), "killed " + std::to_string(db.GetRecordId(i) - 1));
  }
  for (int32_t reported_id : reported) EXPECT_EQ(stored.count(reported_id), 1u) << reported_id;
}

TEST_F(DatabaseFile, CreatingOverAnAbandonedDatabaseLeavesNoOldRows) {
  // A program that ended without closing leaves its write-ahead log beside the file.
  const pid_t pid = Fork(-1, [this](int) {
    CFingerprintDatabase db;
    db.Open("SQLite", path_, "", "", nullptr);
    for (int i = 0; i < 5; ++i) {
      const std::vector<uint8_t> features = MakeFeatures(9, i);
      db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "old");
    }
    _exit(0);
  });
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(std::filesystem::exists(path_ + "-wal"));

  CFingerprintDatabase::CreateFromTemplate(path_);
  CFingerprintDatabase db;
  Open(db);
  EXPECT_EQ(db.GetRecordCount(), 0);
}

TEST(DatabaseTemplate, CreatingInAMissingFolderFails) {
  try {
    CFingerprintDatabase::CreateFromTemplate("/nonexistent-folder/x.db");
    FAIL() << "created";
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), "Can not create file");
  }
}

}  // namespace
}  // namespace dactyra
