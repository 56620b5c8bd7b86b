// The database as every command finds it: one default file, --db checked, read-only commands
// that never create a database, a read-only folder, and a clear that asks first.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace dactyra {
namespace {

using test::Fixture;
using test::RunTool;
using test::ToolFolder;
using test::ToolRun;

bool Exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

int RowCount(const std::string& path) {
  sqlite3* connection = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM Fingerprints", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return count;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A database of one record (101_1) made by the tool, and an empty settings file, so that no
// settings of the machine reach the test.
class ToolDatabase : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("empty.r.settings", "<DactyraDemo/>");
    const ToolRun run = RunTool(
        {"enroll", Fixture("101_1"), "--db", db_, "--settings", settings_, "--resolution", "500"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(RowCount(db_), 1);
  }
  ToolFolder folder_;
  std::string db_ = folder_.Path("prints.db");
  std::string settings_ = folder_.Path("empty.r.settings");
};

struct DefaultCase {
  const char* name;
  const char* settings;  // the settings file beside the tool; nullptr: none
  const char* database;  // the file every command must use
};

class DefaultDatabase : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultDatabase, IsTheSameFileForEveryCommand) {
  ToolFolder folder;
  test::ToolOptions options;
  options.tool = folder.CopyTool();
  if (GetParam().settings != nullptr) {
    folder.Write("DactyraDemo.r.settings", GetParam().settings);
  }
  const ToolRun enroll =
      RunTool({"enroll", Fixture("101_1"), "--resolution", "500", "--yes"}, options);
  EXPECT_EQ(enroll.status, 0) << enroll.out << enroll.err;
  const ToolRun info = RunTool({"db", "info"}, options);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Records: 1\n"), std::string::npos) << info.out;
  const std::string database = folder.Path(GetParam().database);
  EXPECT_NE(info.out.find("Data source: " + database + "\n"), std::string::npos) << info.out;
  EXPECT_EQ(RowCount(database), 1);
  EXPECT_FALSE(Exists(folder.Path("DactyraDemo.mdb")));

  const ToolRun clear = RunTool({"db", "clear", "--yes"}, options);
  EXPECT_EQ(clear.status, 0) << clear.err;
  EXPECT_EQ(RowCount(database), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, DefaultDatabase,
    testing::Values(DefaultCase{"NoSettings", nullptr, "DactyraDemo.db"},
                    DefaultCase{"SettingsNameAnotherFile",
                                "<DactyraDemo><MainForm><Database FileName='other.db'/>"
                                "</MainForm></DactyraDemo>",
                                "other.db"}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return info.param.name; });

TEST(DefaultDatabaseFolder, IsTheDataFolderWhenTheProgramsFolderIsNotWritable) {
  if (!test::CanRunUnprivileged()) GTEST_SKIP() << "can not run as an unprivileged user";
  ToolFolder program;
  ToolFolder user;
  ::chmod(user.Path().c_str(), 0777);
  test::ToolOptions options;
  options.tool = program.CopyTool();
  options.unprivileged = true;
  options.environment = {"XDG_DATA_HOME=" + user.Path("data"),
                         "XDG_CONFIG_HOME=" + user.Path("config")};
  const std::string image = program.CopyFixture("101_1");
  ASSERT_EQ(::chmod(program.Path().c_str(), 0555), 0);

  const ToolRun enroll = RunTool({"enroll", image, "--resolution", "500", "--yes"}, options);
  EXPECT_EQ(enroll.status, 0) << enroll.out << enroll.err;
  const std::string database = user.Path("data/DactyraDemo/DactyraDemo.db");
  const ToolRun info = RunTool({"db", "info"}, options);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Data source: " + database + "\n"), std::string::npos) << info.out;
  EXPECT_EQ(RowCount(database), 1);
}

struct CommandCase {
  const char* name;
  // "IMAGE" stands for a fixture image, "DB" (also in "--db=DB") for the database file.
  std::vector<std::string> args;
};

std::vector<std::string> Expand(const std::vector<std::string>& args, const std::string& db) {
  std::vector<std::string> expanded;
  for (const std::string& arg : args) {
    if (arg == "IMAGE") {
      expanded.push_back(Fixture("101_2"));
    } else if (arg == "DB" || arg == "--db=DB") {
      expanded.push_back(arg.substr(0, arg.size() - 2) + db);
    } else {
      expanded.push_back(arg);
    }
  }
  return expanded;
}

class EmptyDbOption : public testing::TestWithParam<CommandCase> {};

TEST_P(EmptyDbOption, IsAUsageErrorNotTheDefault) {
  ToolFolder folder;
  test::ToolOptions options;
  options.tool = folder.CopyTool();
  const ToolRun run = RunTool(Expand(GetParam().args, ""), options);
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("option --db needs a file name"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(folder.Path("DactyraDemo.db")));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, EmptyDbOption,
    testing::Values(CommandCase{"Enroll", {"enroll", "IMAGE", "--db", "DB"}},
                    CommandCase{"Identify", {"identify", "IMAGE", "--db", "DB"}},
                    CommandCase{"Run", {"run", "--mode", "enrollment", "IMAGE", "--db=DB"}},
                    CommandCase{"DbInfo", {"db", "info", "--db", "DB"}},
                    CommandCase{"DbClear", {"db", "clear", "--yes", "--db", "DB"}},
                    CommandCase{"Roc", {"roc", "--db", "DB"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

class MissingDatabase : public testing::TestWithParam<CommandCase> {};

TEST_P(MissingDatabase, IsReportedAndNotCreatedByCommandsThatOnlyRead) {
  ToolFolder folder;
  folder.Write("empty.r.settings", "<DactyraDemo/>");
  const std::string db = folder.Path("missing.db");
  std::vector<std::string> args = Expand(GetParam().args, db);
  if (args[0] != "db") args.insert(args.end(), {"--settings", folder.Path("empty.r.settings")});
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Database file not found: " + db), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(db));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, MissingDatabase,
    testing::Values(CommandCase{"Identify", {"identify", "IMAGE", "--db", "DB"}},
                    CommandCase{"RunIdentification",
                                {"run", "--mode", "identification", "IMAGE", "--db", "DB"}},
                    CommandCase{"RunVerification",
                                {"run", "--mode", "verification", "IMAGE", "IMAGE", "--db", "DB"}},
                    CommandCase{"DbInfo", {"db", "info", "--db", "DB"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST_F(ToolDatabase, InAReadOnlyFolderIsReadAndEnrollmentSaysWhyItCanNotStore) {
  if (!test::CanRunUnprivileged()) GTEST_SKIP() << "can not run as an unprivileged user";
  ToolFolder program;
  test::ToolOptions unprivileged;
  unprivileged.tool = program.CopyTool();
  unprivileged.unprivileged = true;
  const std::string known = program.CopyFixture("101_1");
  const std::string unknown = program.CopyFixture("102_1");
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0555), 0);
  const std::set<std::string> before = FilesIn(folder_.Path());

  const ToolRun info = RunTool({"db", "info", "--db", db_}, unprivileged);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Records: 1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Read-only"), std::string::npos) << info.out;

  const ToolRun identify =
      RunTool({"identify", known, "--db", db_, "--settings", settings_, "--resolution", "500"},
              unprivileged);
  EXPECT_EQ(identify.status, 0) << identify.out << identify.err;
  EXPECT_NE(identify.out.find("Identified finger ID: \"101_1\""), std::string::npos)
      << identify.out;

  const ToolRun enroll = RunTool(
      {"enroll", unknown, "--db", db_, "--settings", settings_, "--resolution", "500", "--yes"},
      unprivileged);
  EXPECT_EQ(enroll.status, 1) << enroll.out << enroll.err;
  EXPECT_NE(enroll.err.find("opened read-only: \"" + db_ + "\" or its folder can not be written"),
            std::string::npos)
      << enroll.err;

  EXPECT_EQ(FilesIn(folder_.Path()), before) << "nothing created beside the database";
  EXPECT_EQ(RowCount(db_), 1);
}

struct ClearCase {
  const char* name;
  std::vector<std::string> extra;
  int status;
  int rows_left;
  std::string said;  // on stdout or stderr
};

class ClearFromScript : public ToolDatabase, public testing::WithParamInterface<ClearCase> {};

TEST_P(ClearFromScript, ClearsOnlyWhenTold) {
  std::vector<std::string> args = {"db", "clear", "--db", db_};
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_EQ(RowCount(db_), GetParam().rows_left);
  EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ClearFromScript,
    testing::Values(ClearCase{"WithoutYesNothingIsCleared",
                              {},
                              2,
                              1,
                              "give --yes when standard input is not a terminal"},
                    ClearCase{"WithYes", {"--yes"}, 0, 0, "Database cleared: 1 record removed"}),
    [](const testing::TestParamInfo<ClearCase>& info) { return info.param.name; });

struct AnswerCase {
  const char* name;
  std::string typed;
  int status;
  int rows_left;
  std::string said;
};

class ClearOnTerminal : public ToolDatabase, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ClearOnTerminal, AsksFirstAndClearsOnlyOnYes) {
  const ToolRun run = test::RunToolOnTerminal({"db", "clear", "--db", db_}, GetParam().typed);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_NE(run.err.find("Do you really want to clear database? [y/N]"), std::string::npos)
      << run.err;
  EXPECT_EQ(RowCount(db_), GetParam().rows_left);
  EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ClearOnTerminal,
    testing::Values(AnswerCase{"No", "n\n", 1, 1, "database not cleared"},
                    AnswerCase{"JustEnter", "\n", 1, 1, "database not cleared"},
                    AnswerCase{"Yes", "y\n", 0, 0, "Database cleared: 1 record removed"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dactyra
