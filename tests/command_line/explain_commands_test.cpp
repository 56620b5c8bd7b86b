// explain, extract --picture and evaluate --worst: what they say and the pictures they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace dactyra {
namespace {

using test::Fixture;
using test::RunTool;
using test::ToolFolder;
using test::ToolRun;

bool IsPng(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  return in && std::string(magic, 8) == "\x89PNG\r\n\x1a\n";
}

struct ExplainCase {
  const char* name;
  std::vector<std::string> args;  // "@" before a name: a path in the test's folder
  int status;
  std::vector<std::string> said;  // on stdout or stderr
  const char* picture;            // a PNG the run leaves, or nullptr
};

class Explanation : public testing::TestWithParam<ExplainCase> {};

TEST_P(Explanation, SaysWhatEachStageDid) {
  const ExplainCase& c = GetParam();
  ToolFolder folder;
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg[0] == '@'   ? folder.Path(arg.substr(1))
                   : arg[0] == '%' ? Fixture(arg.substr(1))
                                   : arg);
  }
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  for (const std::string& text : c.said) {
    EXPECT_NE((run.out + run.err).find(text), std::string::npos) << text << "\n"
                                                                 << run.out << run.err;
  }
  if (c.picture != nullptr) {
    EXPECT_TRUE(IsPng(folder.Path(c.picture))) << c.picture;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Explanation,
    testing::Values(
        ExplainCase{"SamePrintMatches",
                    {"explain", "%101_1", "%101_1", "--picture", "@same.png"},
                    0,
                    {"Pass 1\n", "Pair matches: ", "Rotation: 0 ", "Shift: 0 0,",
                     "Result: the prints match"},
                    "same.png"},
        ExplainCase{
            "AccurateProfileShowsItsOwnStages",
            {"explain", "%101_1", "%101_1", "--profile", "accurate", "--picture", "@accurate.png"},
            0,
            {"Accurate profile\n", "Seeds: ", "Turn: 0 (0.0 degrees), weight 100 %; shift 0 0",
             "Ridge flows: agreement 1000 of 1000", "Result: the prints match"},
            "accurate.png"},
        ExplainCase{"AccurateProfileNamesTheStageWhereOtherFingersLose",
                    {"explain", "%101_1", "%102_1", "--profile", "accurate"},
                    1,
                    {"Accurate profile\n", "lost at: "},
                    nullptr},
        ExplainCase{"OtherFingerLosesAtAStage",
                    {"explain", "%101_1", "%102_1", "--speed", "high"},
                    1,
                    {"Result: the prints do not match (threshold 48); lost at: "},
                    nullptr},
        ExplainCase{"PictureOnlyAsPng",
                    {"explain", "%101_1", "%101_2", "--picture", "@out.bmp"},
                    2,
                    {"the --picture file must end in .png"},
                    nullptr},
        ExplainCase{"UnwritablePicture",
                    {"explain", "%101_1", "%101_1", "--picture", "@missing/out.png"},
                    1,
                    {"Can not write file"},
                    nullptr},
        ExplainCase{
            "OneFileIsAUsageError", {"explain", "%101_1"}, 2, {"explain needs two files"}, nullptr},
        ExplainCase{"ExtractDrawsTheDroppedMinutiae",
                    {"extract", "%101_1", "--picture", "@print.png"},
                    0,
                    {"Minutiae detected: ", "Minutiae recorded: ", "Dropped, close pair: "},
                    "print.png"}),
    [](const testing::TestParamInfo<ExplainCase>& info) { return info.param.name; });

TEST(WorstPairs, NameTheStageWhereGenuinePairsLost) {
  ToolFolder folder;
  std::filesystem::create_directory(folder.Path("set"));
  for (const std::string image : {"101_1", "101_2", "102_1", "102_2"}) {
    std::filesystem::copy_file(Fixture(image), folder.Path("set/" + image + ".png"));
  }
  const ToolRun run = RunTool({"evaluate", folder.Path("set"), "--worst", "1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const size_t genuine = run.out.find("Worst genuine pairs (threshold 48):\n  ");
  const size_t impostor = run.out.find("Worst impostor pairs:\n  ");
  const size_t losses = run.out.find("Genuine pairs below the threshold, by the stage");
  EXPECT_NE(genuine, std::string::npos) << run.out;
  EXPECT_LT(genuine, impostor) << run.out;
  EXPECT_LT(impostor, losses) << run.out;
  EXPECT_NE(run.out.find("scattered translation votes: "), std::string::npos) << run.out;

  // The accurate profile names its own stages.
  const ToolRun accurate =
      RunTool({"evaluate", folder.Path("set"), "--worst", "1", "--profile", "accurate"});
  EXPECT_EQ(accurate.status, 0) << accurate.out << accurate.err;
  EXPECT_NE(accurate.out.find("too few of the minutiae in the common area coincide: "),
            std::string::npos)
      << accurate.out;
}

}  // namespace
}  // namespace dactyra
