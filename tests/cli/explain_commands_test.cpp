// explain, extract --picture and evaluate --worst: what they say and the pictures they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/tool_runner.h"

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

// Width and height from a PNG's header, {0, 0} when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
  const auto big_endian = [&header](int at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | header[at + 3];
  };
  return {big_endian(16), big_endian(20)};
}

// The README's two explain examples say what the commands print, and its pictures are what
// they draw now.
TEST(ReadmeExamples, ExplainPrintsAndDrawsWhatTheReadmeShows) {
  const std::string sets = std::string(DACTYRA_SHARED_DATA) + "/fvc2002";
  if (!std::filesystem::exists(sets + "/DB3_B/105_1.tif")) {
    GTEST_SKIP() << "the FVC2002 sets are not in " << sets;
  }
  const struct {
    const char* probe;
    const char* candidate;
    const char* picture;
    std::vector<std::string> said;
  } cases[] = {
      {"DB3_B/105_1.tif",
       "DB3_B/105_7.tif",
       "explain_db3_105_1_105_7.png",
       {"  Minutiae: 12\n  Detected: 49\n", "  Minutiae: 10\n  Detected: 49\n",
        "Pairs: probe 24 (each in both directions), candidate 12\n", "Pair matches: 1,",
        "lost at: too few minutiae"}},
      {"DB4_B/108_2.tif",
       "DB4_B/108_3.tif",
       "explain_db4_108_2_108_3.png",
       {"Pair matches: 64,", "13 % of the rotation votes within 4 bins",
        "lost at: scattered translation votes"}},
  };
  ToolFolder folder;
  for (const auto& c : cases) {
    const ToolRun run = RunTool({"explain", sets + "/" + c.probe, sets + "/" + c.candidate,
                                 "--speed", "high", "--picture", folder.Path(c.picture)});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    for (const std::string& text : c.said) {
      EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
    const std::string shown = std::string(DACTYRA_EXAMPLES) + "/" + c.picture;
    EXPECT_EQ(PngSize(shown), PngSize(folder.Path(c.picture))) << shown;
  }
}

}  // namespace
}  // namespace dactyra
