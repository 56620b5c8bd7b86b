// The PostgreSQL provider against real servers: the table made and read back, rows that are
// not records, a lost connection, a killed server, two stations enrolling at once, a shard
// that stops, and passwords kept out of everything shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "tests/database/test_records.h"
#include "tests/postgresql/test_servers.h"

namespace dactyra::test {
namespace {

class PostgreSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = PostgresUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};

std::string OpenError(CFingerprintDatabase& database, const std::string& uri) {
  try {
    database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  } catch (const CException& error) {
    return error.Message();
  }
  return "";
}

TEST_F(PostgreSqlTest, MakesTheTableAndReadsBackWhatWasStored) {
  const std::string uri = FreshDatabase("provider_rows");
  std::vector<std::vector<uint8_t>> records;
  {
    CFingerprintDatabase database;
    database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
    EXPECT_EQ(database.GetDataSource(), uri);
    for (int i = 0; i < 3; ++i) {
      records.push_back(MakeFeatures(static_cast<uint8_t>(100 + i), i));
      const int32_t index =
          database.AddRecord(records.back().data(), static_cast<uint32_t>(records.back().size()),
                             "finger " + std::to_string(i));
      // The server gives the IDs.
      EXPECT_EQ(database.GetRecordId(index), i + 1);
    }
  }
  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  ASSERT_EQ(database.GetRecordCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(database.GetRecordId(i), i + 1);
    EXPECT_EQ(database.GetFingerId(i), "finger " + std::to_string(i));
    EXPECT_EQ(std::vector<uint8_t>(database.GetFeatures(i),
                                   database.GetFeatures(i) + database.GetFeaturesLength(i)),
              records[static_cast<size_t>(i)]);
  }
  database.Clear();
  database.Close();
  database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  EXPECT_EQ(database.GetRecordCount(), 0);
  // IDs are not given twice, not even after a clear.
  const std::vector<uint8_t> record = MakeFeatures(90);
  EXPECT_EQ(database.GetRecordId(
                database.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "x")),
            4);
}

TEST_F(PostgreSqlTest, AMissingTableIsMadeOnlyWhenAllowed) {
  const std::string uri = FreshDatabase("provider_no_table");
  CFingerprintDatabase database;
  database.SetCreateMissingTable(false);
  const std::string error = OpenError(database, uri);
  EXPECT_NE(error.find("Can not open database\nPostgreSQL error:"), std::string::npos) << error;
  EXPECT_NE(error.find("The server holds no table \"Fingerprints\""), std::string::npos) << error;
  EXPECT_FALSE(database.IsConnected());
  EXPECT_TRUE(SharedServer()
                  .Execute("SELECT to_regclass('\"Fingerprints\"')", "provider_no_table")
                  .at(0)
                  .empty());
}

// A table made by someone else may hold what this program never writes; each such row fails
// the open and is named.
TEST_F(PostgreSqlTest, RowsThatAreNotRecordsFailTheOpenByTheirId) {
  struct Case {
    const char* table;
    const char* row;
    const char* expected;
    const char* reason;
  };
  const Case cases[] = {
      {"\"ID\" integer, \"Features\" bytea, \"FingerID\" text", "(7, '\\x0102', 'a')",
       "Invalid features format\nRecord ID: 7", "bytes that are not a features record"},
      {"\"ID\" integer, \"Features\" bytea, \"FingerID\" text", "(8, NULL, 'a')",
       "Error reading data\nRecord ID: 8", "no features"},
      {"\"ID\" bigint, \"Features\" bytea, \"FingerID\" text", "(4294967296, NULL, 'a')",
       "Error reading data\nRecord ID: 4294967296", "an ID beyond 32 bits"},
      {"\"ID\" integer, \"Features\" bytea, \"FingerID\" text", "(9, NULL, repeat('x', 51))",
       "Error reading data\nRecord ID: 9", "a finger ID of 51 bytes"},
      {"\"ID\" integer, \"Features\" text, \"FingerID\" text", "(10, 'abc', 'a')",
       "Error reading data\nThe table's columns are not of the types expected",
       "features that are text"},
  };
  for (const Case& c : cases) {
    const std::string uri = FreshDatabase("provider_damaged");
    SharedServer().Execute(std::string("CREATE TABLE \"Fingerprints\" (") + c.table +
                               "); INSERT INTO \"Fingerprints\" VALUES " + c.row,
                           "provider_damaged");
    CFingerprintDatabase database;
    const std::string error = OpenError(database, uri);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
    EXPECT_FALSE(database.IsConnected()) << c.reason;
    EXPECT_EQ(database.GetRecordCount(), 0) << c.reason;
  }
}

TEST_F(PostgreSqlTest, ALostConnectionRefusesEnrollmentUntilItIsBack) {
  TestPostgresServer& server = SharedServer();
  const std::string uri = FreshDatabase("provider_lost");
  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  const std::vector<uint8_t> record = MakeFeatures(80);
  database.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "before");
  server.Stop();
  EXPECT_THROW(database.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "lost"),
               CException);
  EXPECT_TRUE(database.IsConnectionLost());
  EXPECT_FALSE(database.IsConnected());  // the status bar says "(Offline)"
  const int32_t held = database.GetRecordCount();
  // Refused without a try, and nothing is kept in memory as if it were stored.
  try {
    database.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "still lost");
    ADD_FAILURE() << "added while the connection is lost";
  } catch (const CException& error) {
    EXPECT_NE(error.Message().find("The connection to the database is lost"), std::string::npos);
  }
  EXPECT_EQ(database.GetRecordCount(), held);
  EXPECT_FALSE(database.Reconnect());
  server.Start();
  ASSERT_TRUE(database.Reconnect());
  EXPECT_TRUE(database.IsConnected());
  database.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "after");
  EXPECT_EQ(server
                .Execute("SELECT string_agg(\"FingerID\", ',' ORDER BY \"ID\") FROM "
                         "\"Fingerprints\"",
                         "provider_lost")
                .at(0),
            "before,after");
}

TEST_F(PostgreSqlTest, AKilledServerLosesNoRecordReportedAsStored) {
  TestPostgresServer& server = SharedServer();
  const std::string uri = FreshDatabase("provider_killed");
  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> stored;
  std::atomic<int> count{0};
  std::thread killer([&] {
    while (count.load() < 100) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.Kill();
  });
  int failures = 0;
  for (int i = 0; i < 320; ++i) {
    std::vector<uint8_t> record = MakeFeatures(static_cast<uint8_t>(i % 250), i);
    try {
      const int32_t index = database.AddRecord(record.data(), static_cast<uint32_t>(record.size()),
                                               std::to_string(i));
      stored.emplace_back(database.GetRecordId(index), std::move(record));
    } catch (const CException&) {
      ++failures;
    }
    count = i + 1;
  }
  killer.join();
  EXPECT_GT(failures, 0);
  server.Start();
  database.Close();
  database.Open(CFingerprintDatabase::kPostgreSqlProvider, uri, "", "", nullptr);
  std::set<int32_t> ids;
  for (int32_t i = 0; i < database.GetRecordCount(); ++i) ids.insert(database.GetRecordId(i));
  EXPECT_EQ(ids.size(), static_cast<size_t>(database.GetRecordCount()));  // none twice
  for (int32_t i = 0, s = 0; s < static_cast<int32_t>(stored.size()); ++s) {
    while (i < database.GetRecordCount() && database.GetRecordId(i) < stored[s].first) ++i;
    ASSERT_LT(i, database.GetRecordCount()) << "record " << stored[s].first << " lost";
    ASSERT_EQ(database.GetRecordId(i), stored[s].first) << "record " << stored[s].first << " lost";
    EXPECT_EQ(std::vector<uint8_t>(database.GetFeatures(i),
                                   database.GetFeatures(i) + database.GetFeaturesLength(i)),
              stored[s].second);
  }
}

// --- the tool

struct ToolResult {
  int status = -1;
  std::string output;
};

// The tool with its output (both streams) in a file of folder.
pid_t StartTool(const std::vector<std::string>& args, const std::string& output_file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<std::string> words = {DACTYRA_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

ToolResult Finish(pid_t child, const std::string& output_file) {
  ToolResult result;
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  std::ifstream file(output_file);
  result.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return result;
}

ToolResult RunTool(const std::vector<std::string>& args, const TempFolder& folder) {
  const std::string output = folder.Path("tool.out");
  return Finish(StartTool(args, output), output);
}

int CountLines(const std::string& text, const std::string& start) {
  int count = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++count;
  }
  return count;
}

// A file list of the committed images, each enrolled under its own name.
std::string FileList(const TempFolder& folder, int repeats) {
  std::string text;
  for (int r = 0; r < repeats; ++r) {
    for (const char* name : {"101_1", "101_2", "101_3", "102_1", "102_2", "103_1"}) {
      text += std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png\t500\t" + name + "\n";
    }
  }
  std::ofstream(folder.Path("list.arcfl")) << text;
  return folder.Path("list.arcfl");
}

TEST_F(PostgreSqlTest, TwoStationsEnrollingAtOnceStoreEveryRecordOnce) {
  const std::string uri = FreshDatabase("provider_two");
  TempFolder folder;
  const std::string list = FileList(folder, 4);
  const std::vector<std::string> args = {"enroll", "--db", uri, "--yes", list};
  const pid_t first = StartTool(args, folder.Path("first.out"));
  const pid_t second = StartTool(args, folder.Path("second.out"));
  const ToolResult a = Finish(first, folder.Path("first.out"));
  const ToolResult b = Finish(second, folder.Path("second.out"));
  EXPECT_EQ(a.status, 0) << a.output;
  EXPECT_EQ(b.status, 0) << b.output;
  const int reported = CountLines(a.output, "Adding to the database") -
                       CountLines(a.output, "Can not add to the database") +
                       CountLines(b.output, "Adding to the database") -
                       CountLines(b.output, "Can not add to the database");
  EXPECT_EQ(reported, 48);
  const std::vector<std::string> rows = SharedServer().Execute(
      "SELECT count(*) || ' ' || count(DISTINCT \"ID\") FROM \"Fingerprints\"", "provider_two");
  EXPECT_EQ(rows.at(0), std::to_string(reported) + " " + std::to_string(reported));
}

TEST_F(PostgreSqlTest, APasswordIsInNoOutputAndNoFile) {
  const std::string reason = ExtensionUnavailableReason();
  TestPostgresServer& server = SharedServer();
  FreshDatabase("provider_password");
  server.Execute("DROP ROLE IF EXISTS station; CREATE ROLE station LOGIN PASSWORD 'Sec-r3t:Word'");
  server.Execute("GRANT ALL ON SCHEMA public TO station", "provider_password");
  TempFolder folder;
  const std::string port = std::to_string(server.Port());
  const std::string right =
      "postgresql://station:Sec-r3t%3AWord@127.0.0.1:" + port + "/provider_password";
  const std::string wrong = "postgresql://station:Wr0ng-Secret@127.0.0.1:" + port +
                            "/provider_password?password=Other-Secret";
  const std::string image = std::string(DACTYRA_TEST_DATA) + "/app/101_1.png";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {{"enroll", "--db", right, image}, 0, "a stored record, the log naming the server"},
      {{"identify", "--db", right, image}, 0, "an identification"},
      {{"db", "info", "--db", right}, 0, "the data source printed"},
      {{"enroll", "--db", wrong, image}, 1, "a refused password"},
      {{"db", "info", "--db", wrong}, 1, "a refused password, by db info"},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunTool(c.args, folder);
    EXPECT_EQ(result.status, c.status) << c.reason << "\n" << result.output;
    for (const char* secret : {"Sec-r3t", "r3t%3AWord", "Wr0ng-Secret", "Other-Secret"}) {
      EXPECT_EQ(result.output.find(secret), std::string::npos) << c.reason << "\n" << result.output;
    }
  }
  // Nothing the runs left behind holds it either.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path(""))) {
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (entry.path().filename() == "tool.out") continue;
    EXPECT_EQ(text.find("Sec-r3t"), std::string::npos) << entry.path();
  }
}

TEST_F(PostgreSqlTest, AStoppedShardFailsIdentificationClearly) {
  const std::string reason = ExtensionUnavailableReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  ShardedGallery& gallery = SharedGallery();
  EmptyGallery(gallery);
  TempFolder folder;
  const std::string image = std::string(DACTYRA_TEST_DATA) + "/app/101_1.png";
  for (const char* name : {"101_2", "102_1", "103_1"}) {
    const ToolResult enrolled = RunTool(
        {"enroll", "--db", gallery.Uri(), std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png"},
        folder);
    ASSERT_EQ(enrolled.status, 0) << enrolled.output;
  }
  const ToolResult answered =
      RunTool({"identify", "--db", gallery.Uri(), "--on-server", image}, folder);
  EXPECT_EQ(answered.status, 0) << answered.output;
  EXPECT_NE(answered.output.find("Identified finger ID"), std::string::npos) << answered.output;

  gallery.shards[1]->Stop();
  const ToolResult failed =
      RunTool({"identify", "--db", gallery.Uri(), "--on-server", image}, folder);
  gallery.shards[1]->Start();
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_NE(failed.output.find("not all servers answered"), std::string::npos) << failed.output;
  EXPECT_EQ(failed.output.find("Identified finger ID"), std::string::npos) << failed.output;
}

}  // namespace
}  // namespace dactyra::test
