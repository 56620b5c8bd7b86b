// The dactyra tool's handling of what users hand it: resolutions, output names, outputs that
// cannot be written whole, control characters in names and IDs, and file lists that are no
// lists. Each case runs the tool in a scratch folder and checks its exit status and output
// (standard output and standard error together).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace dactyra {
namespace {

namespace fs = std::filesystem;
using test::RunTool;
using test::ToolFolder;
using test::ToolOptions;
using test::ToolRun;
using Args = std::vector<std::string>;

// The arguments as one line, for failure messages.
std::string Line(const Args& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  return line;
}

class CliTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static std::string Demo(const std::string& name) {
    return std::string(DACTYRA_DEMO_IMAGES) + "/" + name;
  }

  // Runs "dactyra ARGS" in the scratch folder; a positive file_size_limit bounds the files it
  // writes, in bytes.
  ToolRun Run(const Args& args, long long file_size_limit = 0) const {
    ToolOptions options;
    options.folder = folder_.Path();
    options.merge_output = true;
    options.file_size_limit = file_size_limit;
    return RunTool(args, options);
  }

  ToolFolder folder_;
};

TEST_F(CliTest, EveryResolutionOptionHasTheSameRange) {
  const std::string image = Demo("101_1.png");
  const Args refused[] = {
      {"extract", image, "--dpi", "49"},
      {"verify", image, image, "--dpi", "5001"},
      {"generalize", image, image, image, "--dpi", "0"},
      {"filelist", "make", image, "--dpi", "49"},
      {"filelist", "make", image, "--dpi", "5001"},
      {"enroll", image, "--db", "q.db", "--resolution", "49"},
      {"identify", image, "--db", "q.db", "--resolution", "5001"},
      {"run", "--mode", "enrollment", image, "--db", "q.db", "--resolution", "10000"},
  };
  for (const Args& args : refused) {
    const ToolRun outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << Line(args);
    EXPECT_NE(outcome.out.find("must lie in 50..5000 dpi"), std::string::npos) << outcome.out;
  }
  EXPECT_FALSE(fs::exists(Path("q.db")));
  for (const char* dpi : {"50", "5000"}) {
    const ToolRun outcome = Run({"filelist", "make", image, "--dpi", dpi});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_NE(outcome.out.find(std::string("\t") + dpi + "\t101_1"), std::string::npos);
  }
  EXPECT_NE(Run({"filelist", "make", image}).out.find("\t500\t101_1"), std::string::npos);
}

TEST_F(CliTest, EveryCommandThatMatchesOrExtractsTakesTheProfile) {
  const std::string a = Demo("101_1.png"), b = Demo("101_2.png"), c = Demo("101_3.png");
  const Args commands[] = {
      {"extract", a},
      {"verify", a, b},
      {"generalize", a, b, c},
      {"explain", a, b},
      {"evaluate", Path("set")},
      {"enroll", a, "--db", "q.db"},
      {"identify", a, "--db", "q.db"},
      {"run", "--mode", "enrollment", a, "--db", "q.db"},
      {"roc", "--db", "q.db"},
  };
  fs::create_directory(Path("set"));
  for (Args args : commands) {
    args.insert(args.end(), {"--profile", "fast"});
    const ToolRun outcome = Run(args);
    EXPECT_EQ(outcome.status, 2) << Line(args);
    EXPECT_NE(outcome.out.find("--profile must be standard or accurate"), std::string::npos)
        << outcome.out;
  }
  EXPECT_FALSE(fs::exists(Path("q.db")));

  // Under the accurate profile records carry the blocked orientations: they are larger.
  auto record_size = [&](const char* profile) {
    const ToolRun outcome = Run({"extract", a, "--profile", profile});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    const size_t at = outcome.out.find("Record size: ");
    return at == std::string::npos ? 0 : std::stoi(outcome.out.substr(at + 13));
  };
  EXPECT_GT(record_size("accurate"), record_size("standard"));
  // Enrolled and identified under the accurate profile; the ROC over what was enrolled.
  const std::string id = "$(Left(NameNoExt, 3))";
  const ToolRun enrolled =
      Run({"enroll", "--db", "q.db", "--finger-id", id, a, "--profile", "accurate"});
  ASSERT_EQ(enrolled.status, 0) << enrolled.out;
  ASSERT_EQ(Run({"enroll", "--db", "q.db", "--finger-id", id, Demo("102_1.png")}).status, 0);
  const ToolRun identified =
      Run({"identify", "--db", "q.db", "--finger-id", id, b, "--profile", "accurate"});
  EXPECT_EQ(identified.status, 0) << identified.out;
  EXPECT_NE(identified.out.find("Identified finger ID: \"101\""), std::string::npos)
      << identified.out;
  EXPECT_EQ(Run({"roc", "--db", "q.db", "--profile", "accurate"}).status, 0);
  const ToolRun verified = Run({"verify", a, b, "--profile", "accurate"});
  EXPECT_EQ(verified.status, 0) << verified.out;
}

// The resolution is one option under two names, --dpi and --resolution, in every command
// that takes one.
TEST_F(CliTest, ResolutionIsTakenUnderEitherName) {
  const std::string image = Demo("101_1.png");
  const struct {
    Args args;
    const char* said;  // in the output: the resolution taken, or the command's result
  } cases[] = {
      {{"filelist", "make", image, "--resolution", "300"}, "\t300\t101_1"},
      {{"enroll", image, "--db", "q.db", "--dpi", "320"}, "Resolution: 320 dpi"},
      {{"run", "--mode", "enrollment", image, "--db", "q.db", "--dpi=330"}, "Resolution: 330 dpi"},
      {{"identify", image, "--db", "q.db", "--dpi", "340"}, "Resolution: 340 dpi"},
      {{"extract", image, "--resolution", "500"}, "Minutiae"},
      {{"verify", image, image, "--resolution", "500"}, "Verification succeeded"},
      {{"explain", image, image, "--resolution", "500"}, "Result:"},
      {{"generalize", image, image, image, "--resolution", "500"}, "Generalization"},
      {{"evaluate", DACTYRA_DEMO_IMAGES, "--resolution=500"}, "EER:"},
      {{"template", "export", image, "--format", "iso", "--out", "o.iso", "--resolution", "500"},
       "record:"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_NE(run.status, 2) << Line(c.args) << "\n" << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << Line(c.args) << "\n" << run.out;
  }
}

TEST_F(CliTest, ExtractChecksItsOutputsBeforeExtracting) {
  const ToolRun refused = Run({"extract", Demo("101_1.png"), "--image", "out.jpg"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("--image file must end in .bmp or .png"), std::string::npos);
  EXPECT_EQ(refused.out.find("Result:"), std::string::npos) << "extracted first";

  const ToolRun staged = Run({"extract", Demo("101_1.png"), "--stages", "new/stages"});
  EXPECT_EQ(staged.status, 0) << staged.out;
  EXPECT_FALSE(fs::is_empty(Path("new/stages")));

  std::ofstream(Path("file")) << "in the way";
  const ToolRun blocked = Run({"extract", Demo("101_1.png"), "--stages", "file"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.out.find("Can not create folder \"file\""), std::string::npos) << blocked.out;
}

// Output cut short by the file size limit, as by a full disk: the tool fails and leaves no
// partial file that would later pass for a whole one.
TEST_F(CliTest, FailedWritesLeaveNoPartialFile) {
  const long long limit = 512;  // one block of the shell's "ulimit -f 1"
  const struct {
    Args args;
    const char* output;
  } cases[] = {
      {{"convert", Demo("101_1.png"), "out.bmp"}, "out.bmp"},
      {{"convert", Demo("101_1.png"), "out.png"}, "out.png"},
      {{"filelist", "make", DACTYRA_DEMO_IMAGES, "--out", "out.arcfl"}, "out.arcfl"},
      {{"extract", Demo("101_1.png"), "--image", "out.png"}, "out.png"},
  };
  for (const auto& c : cases) {
    const ToolRun outcome = Run(c.args, limit);
    EXPECT_EQ(outcome.status, 1) << Line(c.args) << "\n" << outcome.out;
    EXPECT_FALSE(fs::exists(Path(c.output))) << Line(c.args);
    fs::remove(Path(c.output));
  }
}

// evaluate --scores and roc --csv write straight to the file named: a write that did not
// reach it (a full disk shows only when the file is closed) fails the run and says so.
TEST_F(CliTest, ScoresAndCurveFilesSayWhenTheirTextDidNotReachThem) {
  fs::create_directory(Path("set"));
  for (const char* image : {"101_1", "101_2", "102_1"}) {
    fs::copy_file(Demo(std::string(image) + ".png"), Path(std::string("set/") + image + ".png"));
  }
  const std::string id = "$(Left(NameNoExt, 3))";
  ASSERT_EQ(Run({"enroll", "--db", "q.db", "--finger-id", id, Demo("101_1.png"), Demo("101_2.png"),
                 Demo("102_1.png")})
                .status,
            0);
  const struct {
    const char* reason;
    Args args;
    int status;
    const char* says;
  } cases[] = {
      {"every pair's score", {"evaluate", "set", "--scores", "scores.txt"}, 0, "EER: "},
      {"scores on a full device",
       {"evaluate", "set", "--scores", "/dev/full"},
       1,
       "Can not write file \"/dev/full\""},
      {"scores in a missing folder",
       {"evaluate", "set", "--scores", "none/scores.txt"},
       1,
       "Can not open file \"none/scores.txt\""},
      {"the curve", {"roc", "--db", "q.db", "--csv", "curve.csv"}, 0, "EER: "},
      {"the curve on a full device",
       {"roc", "--db", "q.db", "--csv", "/dev/full"},
       1,
       "Can not write file \"/dev/full\""},
  };
  for (const auto& c : cases) {
    const ToolRun outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.reason << "\n" << outcome.out;
    EXPECT_NE(outcome.out.find(c.says), std::string::npos) << c.reason << "\n" << outcome.out;
  }
  std::ifstream scores(Path("scores.txt"));
  const std::string pairs((std::istreambuf_iterator<char>(scores)), {});
  EXPECT_EQ(pairs.rfind("G 101_1 101_2 ", 0), 0u) << pairs;
  EXPECT_NE(pairs.find("\nI 101_1 102_1 "), std::string::npos) << pairs;
  EXPECT_NE(pairs.find("\nI 101_2 102_1 "), std::string::npos) << pairs;
  std::ifstream curve(Path("curve.csv"));
  const std::string points((std::istreambuf_iterator<char>(curve)), {});
  EXPECT_EQ(points.rfind("threshold,FAR,FRR\n0,", 0), 0u) << points;
}

// WSQ through the tool: written at the rate and resolution asked for, the resolution read
// back by info and kept by a further conversion, the options refused where they mean nothing.
TEST_F(CliTest, ConvertWritesWsqWithItsRateAndResolution) {
  const struct {
    Args args;
    int status;
    const char* says;
  } cases[] = {
      {{"convert", Demo("101_1.png"), "a.wsq", "--bitrate", "1.5", "--dpi", "1000"}, 0, ""},
      {{"info", "a.wsq"}, 0, "format: WSQ files\nsize: 388 x 374\nresolution: 1000 dpi\n"},
      {{"convert", "a.wsq", "b.wsq"}, 0, ""},
      {{"info", "b.wsq"}, 0, "resolution: 1000 dpi"},  // the input's own
      {{"convert", Demo("101_1.png"), "c.wsq"}, 0, ""},
      {{"info", "c.wsq"}, 0, "size: 388 x 374\nmin:"},  // no resolution stated
      {{"convert", Demo("101_1.png"), "d.wsq", "--bitrate", "0"},
       2,
       "--bitrate must lie in 0.01..8 bits per pixel"},
      {{"convert", Demo("101_1.png"), "d.wsq", "--bitrate", "fast"},
       2,
       "--bitrate \"fast\" is not a number"},
      {{"convert", Demo("101_1.png"), "d.png", "--dpi", "500"},
       2,
       "--bitrate and --dpi are for a .wsq output"},
      {{"convert", Demo("101_1.png"), "d.tif"},
       2,
       "the output file must end in .bmp, .png or .wsq"},
  };
  for (const auto& c : cases) {
    const ToolRun outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status) << Line(c.args) << "\n" << outcome.out;
    EXPECT_NE(outcome.out.find(c.says), std::string::npos) << Line(c.args) << "\n" << outcome.out;
  }
  EXPECT_FALSE(fs::exists(Path("d.wsq")));
  // 1.5 bits per pixel of 388 x 374, the headers included.
  EXPECT_LE(fs::file_size(Path("a.wsq")), 388u * 374u * 3 / 16);
}

TEST_F(CliTest, ControlCharactersInNamesAndIdsAreEscaped) {
  std::ofstream(Path("esc.arcfl"), std::ios::binary)
      << "/db/\x1b[2J.png\t500\tfinger \x1b]0;title\x07";
  const ToolRun shown = Run({"filelist", "show", "esc.arcfl"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_NE(shown.out.find("\"finger \\x1b]0;title\\x07\"  /db/\\x1b[2J.png"), std::string::npos)
      << shown.out;

  // The main log of an enrollment shows the finger ID; file names with control characters
  // are refused before that ("Invalid char in path").
  const ToolRun enrolled =
      Run({"enroll", "--db", "q.db", "--finger-id", "id\033[1m", Demo("101_1.png")});
  EXPECT_EQ(enrolled.status, 0) << enrolled.out;
  EXPECT_EQ(enrolled.out.find('\x1b'), std::string::npos) << enrolled.out;
  EXPECT_NE(enrolled.out.find("id\\x1b[1m"), std::string::npos) << enrolled.out;
}

// Every command that prints a name from outside (a file, a folder's images, a database path)
// shows its control characters as escapes, in results and in error lines alike.
TEST_F(CliTest, NamesFromOutsideReachTheTerminalEscaped) {
  const std::string csi = "\x1b[31m";
  const std::string title = "\x1b]0;T\x07";
  fs::create_directory(Path("prints"));
  for (const char* impression : {"_1", "_2"}) {
    fs::copy_file(Demo(std::string("101") + impression + ".png"),
                  Path("prints/p" + csi + impression + ".png"));
    fs::copy_file(Demo(std::string("102") + impression + ".png"),
                  Path("prints/q" + title + impression + ".png"));
  }
  const std::string image = Path("prints/p" + csi + "_1.png");
  std::ofstream(Path("bad" + csi + ".iso"), std::ios::binary) << "FMR\0 20\0junk";
  const struct {
    Args args;
    const char* what;
  } cases[] = {
      {{"evaluate", "prints", "--worst", "2", "--dpi", "500"}, "the worst pairs' file names"},
      {{"info", image}, "the file line"},
      {{"db", "create", "new" + csi + ".db"}, "the database created"},
      {{"template", "show", "gone" + csi + ".iso"}, "a record that can not be read"},
      {{"template", "show", "bad" + csi + ".iso"}, "a record that does not read"},
      {{"template", "import", "gone" + csi + ".iso", "--out", "o.feat"}, "an import's input"},
      {{"template", "export", "gone" + csi + ".png", "--format", "iso", "--out", "o.iso"},
       "an export's input"},
      {{"template", "export", image, "--format", "iso", "--out", "none/o" + title + ".iso"},
       "an export's output"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos)
        << c.what << ": " << Line(c.args) << "\n"
        << run.out;
    EXPECT_NE(run.out.find("\\x1b"), std::string::npos) << c.what << "\n" << run.out;
  }
}

// The one-view ISO record `template export` writes, grown to `views` finger views that each
// carry 65,535 bytes of extended data: a valid record of about 66 kB per view.
std::string ManyViewRecord(const std::string& one_view, int views) {
  constexpr size_t kHeader = 24;  // the ISO header; the view count is its byte 22
  const std::string view = one_view.substr(kHeader, one_view.size() - kHeader - 2);
  std::string record = one_view.substr(0, kHeader);
  for (int k = 0; k < views; ++k) {
    std::string copy = view;
    copy[0] = static_cast<char>(k % 10 + 1);                                   // finger position
    copy[1] = static_cast<char>((k / 10) << 4 | (copy[1] & 0x0F));             // view number
    record += copy + std::string("\xFF\xFF", 2) + std::string(65535, '\x5A');  // extended data
  }
  record[22] = static_cast<char>(views);
  const uint32_t length = static_cast<uint32_t>(record.size());
  for (int b = 0; b < 4; ++b) record[8 + b] = static_cast<char>(length >> (24 - 8 * b));
  return record;
}

// Every command takes a standard record up to the largest either format can describe, and
// names that limit for a file beyond it.
TEST_F(CliTest, StandardRecordsAreReadUpToTheFormatsLimitByEveryCommand) {
  ASSERT_EQ(
      Run({"template", "export", Demo("101_1.png"), "--format", "iso", "--out", "one.iso"}).status,
      0);
  std::ifstream one(Path("one.iso"), std::ios::binary);
  const std::string one_view((std::istreambuf_iterator<char>(one)),
                             std::istreambuf_iterator<char>());
  std::ofstream(Path("large.iso"), std::ios::binary) << ManyViewRecord(one_view, 70);
  ASSERT_GT(fs::file_size(Path("large.iso")), 4500000u);
  // One byte more than the largest record: 30 + 255 * (4 + 255 * 6 + 2 + 65535).
  std::ofstream(Path("huge.iso"), std::ios::binary)
      << std::string("FMR\0 20\0", 8) << std::string(17103136 - 8, '\0');
  const char kLimit[] = "17103135 bytes";
  const struct {
    Args args;
    int status;
    const char* said;  // in the output; nullptr: nothing asked for
  } cases[] = {
      {{"template", "show", "large.iso"}, 0, "Finger views: 70"},
      {{"template", "import", "large.iso", "--out", "large.feat"}, 0, "of 70"},
      {{"verify", "large.iso", "one.iso"}, 0, "Verification succeeded"},
      {{"enroll", "large.iso", "--db", "large.db"}, 0, "Adding to the database"},
      {{"identify", "large.iso", "--db", "large.db"}, 0, "Identified finger ID"},
      {{"run", "--mode", "identification", "large.iso", "--db", "large.db"}, 0, "Identified"},
      {{"template", "show", "huge.iso"}, 1, kLimit},
      {{"template", "import", "huge.iso", "--out", "huge.feat"}, 1, kLimit},
      {{"enroll", "huge.iso", "--db", "large.db"}, 1, kLimit},
      {{"identify", "huge.iso", "--db", "large.db"}, 1, kLimit},
      {{"verify", "huge.iso", "one.iso"}, 1, kLimit},
      {{"explain", "huge.iso", "one.iso"}, 1, kLimit},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << Line(c.args) << "\n" << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << Line(c.args) << "\n" << run.out;
  }
}

TEST_F(CliTest, FileListsAreReadWithBounds) {
  std::ofstream(Path("long.arcfl")) << "/a.png\t500\ta\n/" << std::string(70000, 'b') << ".png";
  const struct {
    std::string list;
    const char* why;
  } cases[] = {
      {"/dev/zero", "\"/dev/zero\": it is not a regular file"},
      {"long.arcfl", "\"long.arcfl\": line 2 is longer than 65536 bytes"},
      {".", "\".\": it is a folder"},
  };
  for (const auto& c : cases) {
    const ToolRun outcome = Run({"filelist", "show", c.list});
    EXPECT_EQ(outcome.status, 1) << c.list;
    EXPECT_NE(outcome.out.find(c.why), std::string::npos) << outcome.out;
  }
}

TEST_F(CliTest, ImageLoadFailuresSayWhy) {
  std::ofstream(Path("text.png")) << "not an image";
  const struct {
    Args args;
    const char* says;
  } cases[] = {
      {{"verify", "missing.png", Demo("101_1.png")},
       "Can not read file \"missing.png\"\nNo such file or directory"},
      {{"verify", "text.png", Demo("101_1.png")},
       "Can not load image from file \"text.png\"\nit is not a BMP, PNG, WSQ, TIFF, JPEG 2000 or "
       "JPEG image"},
      {{"extract", "."}, "Can not load image from file \".\"\nit is a folder"},
      {{"info", "text.png"}, "Can not load image from file \"text.png\"\nit is not a BMP"},
  };
  for (const auto& c : cases) {
    const ToolRun outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 1) << Line(c.args);
    EXPECT_NE(outcome.out.find(c.says), std::string::npos) << outcome.out;
  }
}

// The README's quick start: one finger enrolled and another impression of it identified under
// the same finger ID.
TEST_F(CliTest, QuickStartIdentifiesTheEnrolledFinger) {
  const std::string id = "$(Left(NameNoExt, 3))";
  const ToolRun enrolled = Run({"enroll", "--db", "q.db", "--finger-id", id, Demo("101_1.png")});
  ASSERT_EQ(enrolled.status, 0) << enrolled.out;
  const ToolRun identified =
      Run({"identify", "--db", "q.db", "--finger-id", id, Demo("101_2.png")});
  EXPECT_EQ(identified.status, 0) << identified.out;
  EXPECT_NE(identified.out.find("Identified finger ID: \"101\""), std::string::npos)
      << identified.out;
  EXPECT_EQ(identified.out.find("False Acceptance?"), std::string::npos) << identified.out;
  const ToolRun bad =
      Run({"enroll", "--db", "q.db", "--finger-id", "$(Left(Name", Demo("101_1.png")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("Error processing finger id:"), std::string::npos) << bad.out;
}

// Records stand in for images wherever run, enroll and identify take images: the engine's own
// features records, and ISO and ANSI minutiae records, given directly or as file-list entries.
// Three fingers are enrolled from their first impressions and the second impression of one is
// identified.
TEST_F(CliTest, RecordsEnrollAndIdentifyLikeImages) {
  const std::string fingers[] = {"101", "102", "103"};
  // Writes NAME_IMPRESSION.FORMAT from the demo image (an image format keeps the image itself).
  auto make = [&](const std::string& finger, const char* impression,
                  const std::string& format) -> std::string {
    const std::string image = Demo(finger + "_" + impression + ".png");
    if (format == "png") return image;
    const std::string out = Path(finger + "_" + impression + "." + format);
    const Args args = format == "dfr"
                          ? Args{"extract", image, "--features", out}
                          : Args{"template", "export", image, "--format", format, "--out", out};
    const ToolRun made = Run(args);
    EXPECT_EQ(made.status, 0) << Line(args) << "\n" << made.out;
    return out;
  };
  struct Case {
    std::string enrolled;  // format of the enrolled records
    std::string probe;     // format of the identified one
    Args options;          // an image against imported records says how to match
  };
  const Case cases[] = {{"dfr", "dfr", {}},
                        {"iso", "iso", {}},
                        {"ansi", "ansi", {}},
                        {"png", "iso", {}},
                        {"iso", "ansi", {}},
                        {"dfr", "ansi", {}},
                        {"ansi", "png", {"--minutiae-only"}}};
  const Args id = {"--finger-id", "$(Left(NameNoExt, 3))"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enrolled + " enrolled, " + c.probe + " identified");
    const std::string db = Path(c.enrolled + "_" + c.probe + ".db");
    const std::string list = Path(c.enrolled + "_" + c.probe + ".arcfl");
    {
      std::ofstream out(list);
      for (const std::string& finger : fingers) {
        out << make(finger, "1", c.enrolled) << "\t500\t" << finger << "\n";
      }
    }
    const ToolRun enrolled = Run({"enroll", "--db", db, list});
    ASSERT_EQ(enrolled.status, 0) << enrolled.out;
    Args identify = {"identify", "--db", db};
    identify.insert(identify.end(), id.begin(), id.end());
    identify.insert(identify.end(), c.options.begin(), c.options.end());
    identify.push_back(make("102", "2", c.probe));
    const ToolRun identified = Run(identify);
    EXPECT_EQ(identified.status, 0) << identified.out;
    EXPECT_NE(identified.out.find("Identified finger ID: \"102\""), std::string::npos)
        << identified.out;
    EXPECT_EQ(identified.out.find("False Acceptance?"), std::string::npos) << identified.out;
  }

  // A standard record cut short is refused with the field at fault, and nothing goes on.
  const std::string whole = make("101", "3", "iso");
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 40u);
  std::ofstream(Path("cut.iso"), std::ios::binary) << bytes.substr(0, 40);
  const ToolRun refused = Run({"identify", "--db", Path("iso_iso.db"), Path("cut.iso")});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("Can not read minutiae record"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("record length"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace dactyra
