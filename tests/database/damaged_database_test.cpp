// Damaged database files: every one gives the open's error, leaves the program offline with
// an empty store, and never crashes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"

namespace dactyra {
namespace {

using test::MakeFeatures;

class StageRecorder : public IArcDBOpenCallback {
 public:
  void SetStage(const std::string& stage) override { last_stage = stage; }
  bool Progress(bool, int32_t) override { return true; }
  std::string last_stage;
};

const char kReadError[] = "Can not open database\nError reading data";
const char kFeaturesError[] =
    "Dactyra error:\n\tCode = -3000\n\tDescription = Invalid features format";

struct DamageCase {
  const char* name;
  const char* damage;  // SQL run on the file after two good records were written
  const char* message;
  // The record ID the message names; nullptr when the failure is not one row's.
  const char* row = "2";
};

class DamagedRows : public testing::TestWithParam<DamageCase> {
 protected:
  test::TempFolder folder_;
  std::string path_ = folder_.Path("damaged.db");
};

void Execute(const std::string& path, const std::string& sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(connection);
}

// Returns the open's error text.
std::string ExpectOpenFails(CFingerprintDatabase& db, const std::string& path,
                            const std::string& message_start,
                            const std::string& provider = "SQLite") {
  StageRecorder stages;
  std::string message;
  try {
    db.Open(provider, path, "", "", &stages);
    ADD_FAILURE() << "opened";
  } catch (const CException& e) {
    message = e.what();
    EXPECT_EQ(message.substr(0, message_start.size()), message_start) << e.what();
  }
  EXPECT_EQ(stages.last_stage, "Error");
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(db.GetRecordCount(), 0) << "no half-loaded store";
  EXPECT_EQ(db.GetDataSource(), "");
  return message;
}

TEST_P(DamagedRows, AreRefusedAndTheDatabaseIsLeftClosed) {
  CFingerprintDatabase::CreateFromTemplate(path_);
  {
    CFingerprintDatabase db;
    db.Open("SQLite", path_, "", "", nullptr);
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> features = MakeFeatures(60, i);
      db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "good");
    }
  }
  Execute(path_, GetParam().damage);
  CFingerprintDatabase db;
  const std::string message = ExpectOpenFails(db, path_, GetParam().message);
  if (GetParam().row != nullptr) {
    const std::string named = std::string("\nRecord ID: ") + GetParam().row;
    EXPECT_TRUE(message.size() >= named.size() &&
                message.compare(message.size() - named.size(), named.size(), named) == 0)
        << message;
  }
  // The program goes on offline.
  const std::vector<uint8_t> features = MakeFeatures(61);
  EXPECT_EQ(db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "x"), 0);
  EXPECT_EQ(db.GetRecordId(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Database, DamagedRows,
    testing::Values(
        DamageCase{"TruncatedBlob",
                   "UPDATE Fingerprints SET Features = substr(Features, 1, length(Features) - 3) "
                   "WHERE ID = 2",
                   kFeaturesError},
        DamageCase{
            "TrailingBytes",
            "UPDATE Fingerprints SET Features = CAST(Features || x'00' AS BLOB) WHERE ID = 2",
            kFeaturesError},
        DamageCase{"GarbageBlob",
                   "UPDATE Fingerprints SET Features = x'ffffffffffffffffffffffffffffffff' "
                   "WHERE ID = 2",
                   kFeaturesError},
        // The first minutia's direction byte (offset 7) set to 242, past the 240 directions.
        DamageCase{"DirectionPastTheCircle",
                   "UPDATE Fingerprints SET Features = CAST(substr(Features, 1, 7) || x'f2' || "
                   "substr(Features, 9) AS BLOB) WHERE ID = 2",
                   kFeaturesError},
        DamageCase{"EmptyBlob", "UPDATE Fingerprints SET Features = x'' WHERE ID = 2",
                   kFeaturesError},
        DamageCase{"BlobOver10000Bytes",
                   "UPDATE Fingerprints SET Features = CAST(Features || zeroblob(10000) AS BLOB) "
                   "WHERE ID = 2",
                   kReadError},
        DamageCase{"NullFeatures", "UPDATE Fingerprints SET Features = NULL WHERE ID = 2",
                   kReadError},
        DamageCase{"TextFeatures", "UPDATE Fingerprints SET Features = 'abc' WHERE ID = 2",
                   kReadError},
        DamageCase{"FingerIdOver50Characters",
                   "UPDATE Fingerprints SET FingerID = printf('%.51c', 'x') WHERE ID = 2",
                   kReadError},
        DamageCase{"NullFingerId", "UPDATE Fingerprints SET FingerID = NULL WHERE ID = 2",
                   kReadError},
        DamageCase{"BlobFingerId", "UPDATE Fingerprints SET FingerID = x'41' WHERE ID = 2",
                   kReadError},
        DamageCase{"IdBeyond32Bits", "UPDATE Fingerprints SET ID = 5000000000 WHERE ID = 2",
                   kReadError, "5000000000"},
        DamageCase{"TableMissing", "DROP TABLE Fingerprints",
                   "Can not open database\nSQLite error:\n\tCode = 00000001\n\tCode meaning = "
                   "SQL logic error\n\tSource = SQLite\n\tDescription = no such table: "
                   "Fingerprints",
                   nullptr},
        DamageCase{"ColumnMissing", "ALTER TABLE Fingerprints DROP COLUMN FingerID",
                   "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = "
                   "file is not a database\n\tSource = SQLite\n\tDescription = The database "
                   "holds table \"Fingerprints\", which this program does not create",
                   nullptr}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

const char kForeignObject[] =
    "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = file is not a "
    "database\n\tSource = SQLite\n\tDescription = The database holds ";

// Objects of the schema that the template does not hold are refused before any row is
// counted or read: they could change what a write does, or what a read costs.
INSTANTIATE_TEST_SUITE_P(
    ForeignSchema, DamagedRows,
    testing::Values(
        // Enrollment would report success and leave no row.
        DamageCase{"TriggerDeletingEveryRow",
                   "CREATE TRIGGER wipe AFTER INSERT ON Fingerprints BEGIN DELETE FROM "
                   "Fingerprints; END",
                   "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = "
                   "file is not a database\n\tSource = SQLite\n\tDescription = The database "
                   "holds trigger \"wipe\" on table \"Fingerprints\", which this program does "
                   "not create (it could change what the program stores or reads)",
                   nullptr},
        // One enrollment would store every row again.
        DamageCase{"TriggerCopyingRows",
                   "CREATE TRIGGER copy AFTER INSERT ON Fingerprints WHEN NEW.FingerID <> 'copy' "
                   "BEGIN INSERT INTO Fingerprints (Features, FingerID) SELECT Features, 'copy' "
                   "FROM Fingerprints; END",
                   kForeignObject, nullptr},
        // Counting its rows would never end.
        DamageCase{"EndlessViewInPlaceOfTheTable",
                   "DROP TABLE Fingerprints; CREATE VIEW Fingerprints AS WITH RECURSIVE n(i) AS "
                   "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS ID, x'00' AS Features, "
                   "'v' AS FingerID FROM n",
                   "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = "
                   "file is not a database\n\tSource = SQLite\n\tDescription = The database "
                   "holds view \"Fingerprints\"",
                   nullptr},
        // A second row of the finger would replace the first.
        DamageCase{"TableReplacingRowsOfOneFinger",
                   "DROP TABLE Fingerprints; CREATE TABLE Fingerprints (ID INTEGER PRIMARY KEY "
                   "AUTOINCREMENT, Features BLOB, FingerID TEXT(50) UNIQUE ON CONFLICT REPLACE)",
                   "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = "
                   "file is not a database\n\tSource = SQLite\n\tDescription = The database "
                   "holds table \"Fingerprints\"",
                   nullptr},
        DamageCase{"IndexOfItsOwn", "CREATE INDEX by_finger ON Fingerprints (FingerID)",
                   kForeignObject, nullptr},
        DamageCase{"TableOfItsOwn", "CREATE TABLE notes (text)", kForeignObject, nullptr}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(TemplateSchema, OpensInAnyLayoutAndWithSqlitesOwnTables) {
  test::TempFolder folder;
  const std::string path = folder.Path("shell.db");
  // As typed into the sqlite3 shell, then analysed (which adds sqlite_stat1).
  Execute(path,
          "create table fingerprints(id integer primary key autoincrement,features blob,"
          "fingerid text ( 50 ));\n"
          "create unique index PrimaryKey on fingerprints(id); create index id on fingerprints "
          "(id); ANALYZE;");
  CFingerprintDatabase db;
  db.Open("SQLite", path, "", "", nullptr);
  EXPECT_TRUE(db.IsConnected());
  const std::vector<uint8_t> features = MakeFeatures(62);
  EXPECT_EQ(db.AddRecord(features.data(), static_cast<uint32_t>(features.size()), "shell"), 0);
  EXPECT_EQ(db.GetRecordId(0), 1);
}

struct FileCase {
  const char* name;
  std::string contents;  // written as the database file; empty: no file at all
  const char* message;
};

class DamagedFiles : public testing::TestWithParam<FileCase> {
 protected:
  test::TempFolder folder_;
  std::string path_ = folder_.Path("file.db");
};

TEST_P(DamagedFiles, AreRefused) {
  if (!GetParam().contents.empty()) {
    std::ofstream(path_, std::ios::binary) << GetParam().contents;
  }
  CFingerprintDatabase db;
  ExpectOpenFails(db, path_, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Database, DamagedFiles,
    testing::Values(
        FileCase{"NotADatabase", std::string(8192, 'g'),
                 "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = "
                 "file is not a database\n\tSource = SQLite\n\tDescription = file is not a "
                 "database"},
        FileCase{"JetDatabase",
                 std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20) + std::string(4000, '\0'),
                 "Can not open database\nSQLite error:\n\tCode = 0000001a\n\tCode meaning = file "
                 "is not a database\n\tSource = SQLite\n\tDescription = \""},
        FileCase{"Missing", "",
                 "Can not open database\nSQLite error:\n\tCode = 0000000e\n\tCode meaning = "
                 "unable to open database file"}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(DamagedFiles, JetDatabaseIsNamedInTheError) {
  test::TempFolder folder;
  const std::string path = folder.Path("old.mdb");
  std::ofstream(path, std::ios::binary) << std::string("\x00\x01\x00\x00Standard Jet DB", 19);
  CFingerprintDatabase db;
  try {
    db.Open("SQLite", path, "", "", nullptr);
    FAIL() << "opened";
  } catch (const CException& e) {
    EXPECT_NE(std::string(e.what()).find("is a Jet database"), std::string::npos);
  }
}

TEST(DamagedFiles, OtherProvidersAreRefused) {
  test::TempFolder folder;
  const std::string path = folder.Path("ok.db");
  CFingerprintDatabase::CreateFromTemplate(path);
  CFingerprintDatabase db;
  ExpectOpenFails(db, path,
                  "Can not open database\nSQLite error:\n\tCode = 0000000e\n\tCode meaning = "
                  "unable to open database file\n\tSource = SQLite\n\tDescription = Provider "
                  "\"OtherProvider\" is not supported",
                  "OtherProvider");
}

}  // namespace
}  // namespace dactyra
