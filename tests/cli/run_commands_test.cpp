// Runs that could not do their work say so: a file list in which nothing was stored or
// identified, and an evaluation without pairs to measure, end with exit status 1. A long
// finger ID is logged as it is stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace dactyra {
namespace {

using test::Fixture;
using test::RunTool;
using test::ToolFolder;
using test::ToolRun;

int RowCount(const std::string& path) {
  sqlite3* connection = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        connection, "SELECT COUNT(*) FROM Fingerprints",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(connection);
  return rows;
}

void Execute(const std::string& path, const std::string& sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(connection);
}

const char kNothingThrough[] = "no image of the selection could be processed";
const char kNothingStored[] = "no record was stored";
// Every image's minutiae too few to enroll.
const char kFewMinutiae[] =
    "<DactyraDemo><Options><Enrollment minimalMinutiaCount=\"1000\"/></Options></DactyraDemo>";

struct ListCase {
  const char* name;
  std::vector<std::string> command;
  bool refuse_adds;    // every row the table is given is refused
  bool files_missing;  // the list names files that are not there
  int status;
  std::string report;  // a line of the report (stdout)
  bool failures;       // the report counts failed images
  const char* said;    // why the run failed (stderr); nullptr when it did not
  const char* settings = "<DactyraDemo/>";
};

class FileListRun : public testing::TestWithParam<ListCase> {};

TEST_P(FileListRun, CountsFailuresAndFailsWhenNothingGotThrough) {
  const ListCase& c = GetParam();
  ToolFolder folder;
  folder.Write("run.r.settings", c.settings);
  const std::string db = folder.Path("prints.db");
  ASSERT_EQ(RunTool({"db", "create", db}).status, 0);
  if (c.refuse_adds) {
    // The next record ID would not fit in 32 bits: each row is taken back before its commit.
    Execute(db, "INSERT INTO sqlite_sequence (name, seq) VALUES ('Fingerprints', 2147483647)");
  }
  std::string list;
  for (const char* image : {"101_1", "101_2", "102_1"}) {
    const std::string file =
        c.files_missing ? folder.Path(std::string(image) + ".png") : Fixture(image);
    list += file + "\t500\t" + std::string(image).substr(0, 3) + "\r\n";
  }
  folder.Write("enroll.arcfl", list);

  std::vector<std::string> args = c.command;
  args.insert(args.end(), {folder.Path("enroll.arcfl"), "--db", db, "--settings",
                           folder.Path("run.r.settings"), "--yes"});
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
  for (const char* why : {kNothingThrough, kNothingStored}) {
    const bool said = c.said != nullptr && std::string(c.said) == why;
    EXPECT_EQ(run.err.find(why) != std::string::npos, said) << why << "\n" << run.err;
  }
  EXPECT_EQ(run.out.find("Images failed:") != std::string::npos, c.failures) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, FileListRun,
    testing::Values(ListCase{"EveryRecordStored",
                             {"enroll"},
                             false,
                             false,
                             0,
                             "Images rejected: 0 (0%). For 3 non-rejected:\n",
                             false,
                             nullptr},
                    ListCase{
                        "EveryAddRefused",
                        {"enroll"},
                        true,
                        false,
                        1,
                        "Images rejected: 0 (0%). For 3 non-rejected:\nImages failed: 3 (100%)\n",
                        true,
                        kNothingThrough},
                    ListCase{"EveryFileMissing",
                             {"enroll"},
                             false,
                             true,
                             1,
                             "File list complete: no files proceeded",
                             false,
                             kNothingThrough},
                    ListCase{"IdentificationAgainstAnEmptyDatabase",
                             {"run", "--mode", "identification"},
                             false,
                             false,
                             1,
                             "Images failed: 3 (100%)\n",
                             true,
                             kNothingThrough},
                    // Extracted, but every one refused before it reached the table.
                    ListCase{"EveryImageWithTooFewMinutiae",
                             {"enroll"},
                             false,
                             false,
                             1,
                             "Images rejected: 0 (0%). For 3 non-rejected:\n",
                             false,
                             kNothingStored,
                             kFewMinutiae}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

struct DirectCase {
  const char* name;
  std::vector<std::string> args;  // fixture names stand for their images
  const char* settings;
  const char* enrolled_first;  // a fixture in the database before the run; nullptr: none
  int status;
  int rows_added;
};

class ImagesGivenDirectly : public testing::TestWithParam<DirectCase> {};

TEST_P(ImagesGivenDirectly, FailWhenAnEnrollmentStoresNothing) {
  const DirectCase& c = GetParam();
  ToolFolder folder;
  folder.Write("run.r.settings", c.settings);
  const std::string db = folder.Path("prints.db");
  const std::vector<std::string> common = {
      "--db", db, "--settings", folder.Path("run.r.settings"), "--resolution", "500"};
  if (c.enrolled_first != nullptr) {
    std::vector<std::string> first = {"enroll", Fixture(c.enrolled_first)};
    first.insert(first.end(), common.begin(), common.end());
    ASSERT_EQ(RunTool(first).status, 0);
  } else {
    ASSERT_EQ(RunTool({"db", "create", db}).status, 0);
  }
  const int rows_before = RowCount(db);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg.find('_') == 3 ? Fixture(arg) : arg);
  }
  args.insert(args.end(), common.begin(), common.end());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_EQ(run.err.find(kNothingStored) != std::string::npos, c.status != 0) << run.err;
  EXPECT_EQ(RowCount(db) - rows_before, c.rows_added);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ImagesGivenDirectly,
    testing::Values(
        DirectCase{"BothRefusedForTooFewMinutiae",
                   {"run", "--mode", "enrollment", "101_1", "102_1"},
                   kFewMinutiae,
                   nullptr,
                   1,
                   0},
        // Only 102_1 has 30 minutiae or more.
        DirectCase{"OneOfTwoStored",
                   {"run", "--mode", "enrollment", "101_1", "102_1"},
                   "<DactyraDemo><Options><Enrollment minimalMinutiaCount=\"30\"/></Options>"
                   "</DactyraDemo>",
                   nullptr,
                   0,
                   1},
        // Three different fingers do not fuse ("Generalization failed").
        DirectCase{"SetThatDoesNotFuse",
                   {"run", "--mode", "enrollment-with-generalization", "101_1", "102_1", "103_1"},
                   "<DactyraDemo/>",
                   nullptr,
                   1,
                   0},
        // Storing nothing was the user's answer to the duplicate question.
        DirectCase{"DuplicatesDeclined",
                   {"run", "--mode", "enrollment", "101_2", "101_3", "--no"},
                   "<DactyraDemo/>",
                   "101_1",
                   0,
                   0}),
    [](const testing::TestParamInfo<DirectCase>& info) { return info.param.name; });

// enroll and identify take several images, as the demo's File > Open does: one after
// another, as a file list runs them.
TEST(SeveralImages, AreEnrolledAndIdentifiedOneAfterAnother) {
  ToolFolder folder;
  folder.Write("run.r.settings", "<DactyraDemo/>");
  const std::string db = folder.Path("prints.db");
  const std::vector<std::string> common = {
      "--db",  db,    "--settings",  folder.Path("run.r.settings"),
      "--dpi", "500", "--finger-id", "$(Left(NameNoExt, 3))"};
  std::vector<std::string> enroll = {"enroll", Fixture("101_1"), Fixture("102_1"),
                                     Fixture("103_1")};
  enroll.insert(enroll.end(), common.begin(), common.end());
  const ToolRun enrolled = RunTool(enroll);
  EXPECT_EQ(enrolled.status, 0) << enrolled.out << enrolled.err;
  EXPECT_NE(enrolled.out.find("3 files selected"), std::string::npos) << enrolled.out;
  EXPECT_EQ(RowCount(db), 3);

  std::vector<std::string> identify = {"identify", Fixture("101_2"), Fixture("102_2")};
  identify.insert(identify.end(), common.begin(), common.end());
  const ToolRun identified = RunTool(identify);
  EXPECT_EQ(identified.status, 0) << identified.out << identified.err;
  for (const char* line : {"File 2 of 2", "Identified finger ID: \"101\"",
                           "Identified finger ID: \"102\"", "FRR: 0% (0 of 2)"}) {
    EXPECT_NE(identified.out.find(line), std::string::npos) << line << "\n" << identified.out;
  }

  // A file list still comes alone, and identify takes none.
  folder.Write("one.arcfl", Fixture("101_3") + "\t500\t101\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"enroll", Fixture("101_3"), folder.Path("one.arcfl"), "--db", db},
        std::vector<std::string>{"identify", folder.Path("one.arcfl"), "--db", db}}) {
    EXPECT_EQ(RunTool(args).status, 2) << args[0];
  }
}

TEST(EnrollmentLog, ShowsTheFingerIdAsStored) {
  ToolFolder folder;
  folder.Write("empty.r.settings", "<DactyraDemo/>");
  const std::string db = folder.Path("prints.db");
  // 49 bytes, then a two-byte character that would be cut in two at byte 50.
  const std::string stored(49, 'f');
  folder.Write("one.arcfl", Fixture("101_1") + "\t500\t" + stored + "\xC3\xA9xyz\r\n");
  const ToolRun run = RunTool({"enroll", folder.Path("one.arcfl"), "--db", db, "--settings",
                               folder.Path("empty.r.settings")});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Finger ID: \"" + stored + "\"\n"), std::string::npos) << run.out;
  // The same finger again is no duplicate to warn about: its stored ID is the same.
  const ToolRun again = RunTool({"enroll", folder.Path("one.arcfl"), "--db", db, "--settings",
                                 folder.Path("empty.r.settings")});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find("Duplicate found"), std::string::npos) << again.out;
  const ToolRun info = RunTool({"db", "info", "--db", db});
  EXPECT_NE(info.out.find("Records: 2\n"), std::string::npos) << info.out;
}

struct EvaluateCase {
  const char* name;
  std::vector<std::string> images;
  int status;
  std::string said;  // on stdout or stderr
};

class Evaluation : public testing::TestWithParam<EvaluateCase> {};

TEST_P(Evaluation, MeasuresOnlyWithGenuineAndImpostorPairs) {
  ToolFolder folder;
  std::filesystem::create_directory(folder.Path("set"));
  for (const std::string& image : GetParam().images) {
    std::filesystem::copy_file(Fixture(image), folder.Path("set/" + image + ".png"));
  }
  const ToolRun run = RunTool({"evaluate", folder.Path("set"), "--dpi", "500"});
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(GetParam().said), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("EER:") != std::string::npos, GetParam().status == 0) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Evaluation,
    testing::Values(
        EvaluateCase{"EmptyFolder", {}, 1, "nothing to measure: no genuine pairs"},
        EvaluateCase{"OneImageOfEachFinger",
                     {"101_1", "102_1", "103_1"},
                     1,
                     "nothing to measure: no genuine pairs"},
        EvaluateCase{
            "OneFingerOnly", {"101_1", "101_2"}, 1, "nothing to measure: no impostor pairs"},
        EvaluateCase{"BothKindsOfPair", {"101_1", "101_2", "102_1"}, 0, "Genuine pairs: 1\n"}),
    [](const testing::TestParamInfo<EvaluateCase>& info) { return info.param.name; });

// A folder's images count in every format the program reads, as a file list built from the same
// folder would take them; other files are passed over.
TEST(EvaluationOfAFolder, TakesEveryReadableFormatAndPassesOverOtherFiles) {
  ToolFolder folder;
  std::filesystem::create_directory(folder.Path("set"));
  const ToolRun convert = RunTool({"convert", Fixture("101_1"), folder.Path("set/101_1.wsq")});
  ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
  std::filesystem::copy_file(Fixture("101_2"), folder.Path("set/101_2.PNG"));
  std::filesystem::copy_file(Fixture("102_1"), folder.Path("set/102_1.tiff"));  // PNG inside
  folder.Write("set/102_2.txt", "not an image");
  const ToolRun run = RunTool({"evaluate", folder.Path("set"), "--dpi", "500"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Images: 3 (rejected 0)\nGenuine pairs: 1\nImpostor pairs: 2\n"),
            std::string::npos)
      << run.out;
}

// A file list that can not be read is a failure of its own, with the reason, not a usage error.
TEST(EvaluationOfAFileList, ThatCanNotBeReadSaysWhy) {
  ToolFolder folder;
  folder.Write("long.arcfl", std::string(70000, 'a') + "\t500\tx\r\n");
  const ToolRun run = RunTool({"evaluate", folder.Path("long.arcfl")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Can not load from file \"" + folder.Path("long.arcfl") +
                         "\": line 1 is longer than 65536 bytes"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace dactyra
