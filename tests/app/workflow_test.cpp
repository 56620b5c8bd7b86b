// Whole scenarios of the demo's work, driven through the window interface with a recording
// window: the log lines, the message boxes and the statistics they end with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <regex>
#include <sstream>

#include "app/main_window.h"
#include "base/mates.h"
#include "base/text.h"
#include "dactyra/engine.h"
#include "imaging/gray_image.h"
#include "imaging/image_format.h"
#include "imaging/wsq_format.h"
#include "tests/app/recording_window.h"

namespace dactyra::test {
namespace {

namespace fs = std::filesystem;

class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(EngineInitialize(), 0);
    dir_ = fs::temp_directory_path() /
           ("dactyra-app-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    settings_.options.enrollment.search_for_duplicates = false;
    settings_.options.use_low_quality_images = false;
    settings_.options.images_from_file.prompt = false;
    work_ = std::make_unique<CMainWindow>(window_, settings_);
    window_.Attach(work_.get());
  }

  void TearDown() override {
    EXPECT_TRUE(window_.RunUntilIdle());
    work_.reset();
    EngineFinalize();
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  static std::string Fixture(const std::string& name) {
    return std::string(DACTYRA_TEST_DATA) + "/app/" + name + ".png";
  }

  // An image the engine calls low quality (nothing but white), or too small to extract.
  std::string Generated(const std::string& name, int32_t size, uint8_t value) {
    CGrayImage image;
    image.SetSize(size, size);
    std::fill(image.Pixels(), image.Pixels() + image.Size(), value);
    const std::string path = (dir_ / (name + ".bmp")).string();
    EXPECT_TRUE(image.SaveToFile(path));
    return path;
  }
  std::string Blank() { return Generated("blank", 300, 255); }

  void StartOffline(ArcDemoMode mode) {
    work_->SetPendingMode(mode);
    work_->OpenDatabaseAtStartup("");
    ASSERT_TRUE(window_.RunUntilIdle());
    ASSERT_EQ(work_->Mode(), mode);
  }

  void ProcessOne(const std::string& file, const std::string& finger_id) {
    work_->ProcessImageFile(file, 500, finger_id);
    ASSERT_TRUE(window_.RunUntilIdle());
  }

  std::string WriteList(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = (dir_ / "list.arcfl").string();
    std::ofstream out(path);
    for (const auto& [file, finger_id] : entries) out << file << "\t500\t" << finger_id << "\n";
    return path;
  }

  void RunList(const std::vector<std::pair<std::string, std::string>>& entries) {
    ASSERT_TRUE(work_->OpenFileListFile(WriteList(entries)));
    ASSERT_TRUE(window_.RunUntilIdle());
  }

  // The lines from the last one that matches `first` on.
  std::vector<std::string> LinesFrom(const std::string& first) const {
    const auto lines = window_.Lines();
    for (size_t i = lines.size(); i-- > 0;) {
      if (lines[i].rfind(first, 0) == 0) return {lines.begin() + i, lines.end()};
    }
    return {};
  }

  size_t CountMatching(const std::string& pattern) const {
    const std::regex re(pattern);
    size_t count = 0;
    for (const auto& line : window_.Lines()) count += std::regex_match(line, re) ? 1 : 0;
    return count;
  }

  fs::path dir_;
  Settings settings_;
  CRecordingWindow window_;
  std::unique_ptr<CMainWindow> work_;
};

const char kTime[] = "[0-9a-z ]+";

// Milliseconds of a time as FormatMilliseconds writes it ("4 s 322 ms", "87 ms").
int64_t Milliseconds(const std::string& text) {
  std::istringstream in(text);
  int64_t total = 0;
  int64_t value = 0;
  std::string unit;
  while (in >> value >> unit) {
    const int64_t scale = unit == "ms"  ? 1
                          : unit == "s" ? 1000
                          : unit == "m" ? 60 * 1000
                          : unit == "h" ? 60 * 60 * 1000
                                        : 24 * 60 * 60 * 1000;
    total += value * scale;
  }
  return total;
}

// The total of a report line "...: average (total total)", in milliseconds; -1 without one.
int64_t ReportedTotal(const std::vector<std::string>& report, const std::string& start) {
  static const std::regex total(".*\\((.*) total\\)");
  for (const std::string& line : report) {
    std::smatch match;
    if (line.rfind(start, 0) == 0 && std::regex_match(line, match, total)) {
      return Milliseconds(match[1]);
    }
  }
  return -1;
}

// Where the segment of a WSQ marker starts in a file our encoder wrote (the segments before
// the first block are walked by their lengths).
size_t Find(const std::vector<uint8_t>& bytes, uint8_t marker) {
  size_t pos = 2;
  while (pos + 4 <= bytes.size() && bytes[pos + 1] != marker) {
    pos += 2 + (static_cast<size_t>(bytes[pos + 2]) << 8 | bytes[pos + 3]);
  }
  return pos;
}

TEST_F(WorkflowTest, EnrollmentRunOfTenFilesWithTwoRejected) {
  StartOffline(kModeEnrollment);
  const std::string blank = Blank();
  RunList({{Fixture("101_1"), "101"},
           {Fixture("101_2"), "101"},
           {blank, "blank"},
           {Fixture("101_3"), "101"},
           {Fixture("102_1"), "102"},
           {Fixture("102_2"), "102"},
           {blank, "blank"},
           {Fixture("103_1"), "103"},
           {Fixture("101_1"), "101"},
           {Fixture("102_1"), "102"}});

  const CFingerprintDatabase& database = work_->Database();
  ASSERT_EQ(database.GetRecordCount(), 8);
  uint32_t total = 0;
  for (int32_t i = 0; i < 8; ++i) total += database.GetFeaturesLength(i);

  const auto lines = window_.Lines();
  EXPECT_EQ(lines[0], "No database file specified. Working offline");
  EXPECT_EQ(lines[1], "Switching to mode: Enrollment");
  EXPECT_EQ(lines[2], "10 files selected. File list started...");
  EXPECT_EQ(lines[3], "File 1 of 10");
  EXPECT_EQ(CountMatching("File [0-9]+ of 10"), 10u);
  EXPECT_EQ(CountMatching(std::string("Extraction complete: Low quality image\\. Time: ") + kTime),
            2u);
  EXPECT_EQ(CountMatching("Adding to the database\\. Features size: .*"), 8u);
  // Low quality goes no further, without a message box.
  EXPECT_TRUE(window_.boxes.empty());

  const auto report = LinesFrom("File list complete");
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[0], "File list complete: 10 files proceeded");
  EXPECT_TRUE(std::regex_match(report[1], std::regex("Average time per file: .* \\(.* total\\)")));
  EXPECT_TRUE(
      std::regex_match(report[2], std::regex("Average extraction time: .* \\(.* total\\)")));
  EXPECT_EQ(report[3], "Images rejected: 2 (20%). For 8 non-rejected:");
  EXPECT_EQ(report[4], "Average features size: " + FormatBytes(total / 8, 2) + " (" +
                           FormatBytes(total, 2) + " total)");
  EXPECT_EQ(work_->Statistics().processed, 10);
  EXPECT_EQ(work_->Statistics().rejected, 2);
  EXPECT_EQ(work_->Statistics().features_size, total);
}

TEST_F(WorkflowTest, IdentificationRunWithFalseAcceptanceAndFalseRejection) {
  StartOffline(kModeEnrollment);
  ProcessOne(Fixture("101_1"), "101");
  ProcessOne(Fixture("102_1"), "102");
  ASSERT_EQ(work_->Database().GetRecordCount(), 2);
  settings_.options.identification.match_all_database = true;
  work_->SwitchMode(kModeIdentification);

  RunList({{Fixture("101_2"), "101"},
           // Finger 102 under the wrong ID: identified as "102".
           {Fixture("102_2"), "101"},
           // A finger that is not enrolled under an ID that is.
           {Fixture("103_1"), "102"},
           {Fixture("103_1"), "999"}});

  EXPECT_EQ(CountMatching("Finger ID: \"101\"\\. G: [0-9]+\\. Identification started\\.\\.\\."),
            2u);
  EXPECT_EQ(CountMatching(std::string("Identification complete: 2 fingerprints matched \\(all "
                                      "database\\)\\. Time: ") +
                          kTime),
            4u);
  EXPECT_EQ(CountMatching("Identified finger ID: \"101\"\\. G: [0-9]+\\. Similarity: [0-9]+"), 1u);
  EXPECT_EQ(CountMatching("Identified finger ID: \"102\"\\. G: [0-9]+\\. Similarity: [0-9]+\\. "
                          "IDs do not match\\. False Acceptance\\?"),
            1u);
  EXPECT_EQ(CountMatching("Not identified\\. ID found in the database\\. False Rejection\\?"), 1u);
  EXPECT_EQ(CountMatching("Not identified"), 1u);
  EXPECT_EQ(CountMatching("Matching speed: .* per second"), 4u);
  EXPECT_EQ(CountMatching("Effective matching speed: .* per second"), 4u);

  const auto report = LinesFrom("File list complete");
  ASSERT_EQ(report.size(), 10u);
  EXPECT_EQ(report[0], "File list complete: 4 files proceeded");
  EXPECT_EQ(report[3], "Images rejected: 0 (0%). For 4 non-rejected:");
  EXPECT_TRUE(std::regex_match(report[4], std::regex("Average matching time: .* \\(.* total\\)")));
  EXPECT_TRUE(std::regex_match(report[5], std::regex("Average matching speed: .*")));
  EXPECT_TRUE(std::regex_match(report[6], std::regex("Average effective matching speed: .*")));
  EXPECT_EQ(report[7], "Average fingerprints matched: 2 (all database)");
  EXPECT_EQ(report[8], "FAR: 100% (1 of 1)");
  EXPECT_EQ(report[9], "FRR: 33% (1 of 3)");
  // Only matches are listed: one row for each of the two identified probes.
  EXPECT_EQ(window_.rows.size(), 2u) << "rows gather over the run";
}

TEST_F(WorkflowTest, IdentificationOfOneImageListsItsMatches) {
  StartOffline(kModeEnrollment);
  ProcessOne(Fixture("101_1"), "101");
  ProcessOne(Fixture("102_1"), "102");
  work_->SwitchMode(kModeIdentification);
  ProcessOne(Fixture("101_2"), "");
  ASSERT_EQ(window_.rows.size(), 1u);
  EXPECT_EQ(window_.rows[0].result, "OK");
  EXPECT_EQ(window_.rows[0].finger_id, "101");
  EXPECT_EQ(window_.rows[0].record_id, "0");
  // An empty query ID gives no hint.
  EXPECT_EQ(CountMatching("Identified finger ID: \"101\"\\. G: [0-9]+\\. Similarity: [0-9]+"), 1u);
  EXPECT_EQ(CountMatching(".*(False Acceptance|False Rejection).*"), 0u);
  EXPECT_EQ(work_->Statistics().compared, 0) << "no statistics outside a file list";
}

TEST_F(WorkflowTest, IdentificationAgainstEmptyDatabaseIsRefused) {
  StartOffline(kModeIdentification);
  ProcessOne(Fixture("101_1"), "101");
  EXPECT_EQ(CountMatching("Database is empty\\. Do not starting identification"), 1u);
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(window_.boxes[0].text, "Database is empty");
  EXPECT_EQ(window_.boxes[0].buttons, MessageButtons::kOk);
}

TEST_F(WorkflowTest, GeneralizationSetAbortedByLowQualityImage) {
  StartOffline(kModeEnrollmentWithGen);
  EXPECT_EQ(window_.commands.activity, "Waiting for 3 images");
  ProcessOne(Fixture("101_1"), "101");
  EXPECT_EQ(window_.commands.activity, "Waiting for image 2 of 3");
  ProcessOne(Fixture("101_2"), "101");
  EXPECT_EQ(window_.commands.activity, "Waiting for image 3 of 3");
  ProcessOne(Blank(), "101");
  EXPECT_EQ(window_.commands.activity, "Waiting for 3 images");
  EXPECT_EQ(LinesFrom("Extraction complete: Low quality image").back(), "Generalization aborted");
  EXPECT_EQ(work_->Database().GetRecordCount(), 0);

  // The next image starts a new set, which is generalized and enrolled.
  ProcessOne(Fixture("101_1"), "101");
  ProcessOne(Fixture("101_2"), "101");
  ProcessOne(Fixture("101_3"), "101");
  EXPECT_EQ(window_.commands.activity, "Waiting for 3 images");
  EXPECT_EQ(CountMatching(std::string("Generalization (failed|succeeded \\(based on image [123]\\))"
                                      "\\. Time: ") +
                          kTime),
            1u);
  if (CountMatching("Generalization succeeded.*") == 1) {
    EXPECT_EQ(work_->Database().GetRecordCount(), 1);
    EXPECT_EQ(work_->Database().GetFingerId(0), "101");
  }
}

TEST_F(WorkflowTest, ClearWorkStartsANewGeneralizationSet) {
  StartOffline(kModeEnrollmentWithGen);
  ProcessOne(Fixture("101_1"), "101");
  ProcessOne(Fixture("101_2"), "101");
  work_->ClearWork();
  EXPECT_EQ(work_->GeneralizationPosition(), 0);
  EXPECT_EQ(window_.commands.activity, "Waiting for 3 images");
}

TEST_F(WorkflowTest, CancelInAnErrorBoxStopsTheRun) {
  StartOffline(kModeEnrollment);
  const std::string missing = (dir_ / "missing.png").string();
  window_.answers = {MessageAnswer::kCancel};
  RunList({{Fixture("101_1"), "101"},
           {Fixture("102_1"), "102"},
           {missing, "x"},
           {Fixture("101_2"), "101"},
           {Fixture("102_2"), "102"}});

  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(window_.boxes[0].text,
            "Can not load image from file \"" + missing +
                "\"\nNo such file or directory\nPress Cancel to stop file list");
  EXPECT_EQ(window_.boxes[0].buttons, MessageButtons::kOkCancel);
  EXPECT_EQ(CountMatching("Can not load image, further processing not performed"), 1u);
  const auto report = LinesFrom("File list stopped");
  ASSERT_GE(report.size(), 4u);
  EXPECT_EQ(report[0], "File list stopped: 2 files proceeded");
  EXPECT_EQ(report[3], "Images rejected: 0 (0%). For 2 non-rejected:");
  EXPECT_EQ(work_->Database().GetRecordCount(), 2);
  EXPECT_EQ(CountMatching("File [0-9]+ of 5"), 3u);
  EXPECT_FALSE(work_->State().stop_task) << "the flag ends with the task";
}

TEST_F(WorkflowTest, ExtractionErrorIsReportedAndCounted) {
  StartOffline(kModeEnrollment);
  ProcessOne(Generated("tiny", 8, 128), "tiny");
  EXPECT_EQ(
      CountMatching("Extraction error: Illegal image size\\. Futher processing not performed"), 1u);
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(window_.boxes[0].text, "Extraction error: Illegal image size");
}

// An image larger than extraction takes at its resolution is refused when it is loaded,
// before its pixels cost memory; at a higher resolution the same file is extracted.
TEST_F(WorkflowTest, ImagesLargerThanExtractionTakesAreRefusedAtLoading) {
  StartOffline(kModeEnrollment);
  const std::string wide = Generated("wide", 2050, 255);
  work_->ProcessImageFile(wide, 500, "wide");
  ASSERT_TRUE(window_.RunUntilIdle());
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(window_.boxes[0].text, "Can not load image from file \"" + wide +
                                       "\"\nthe image is 2050 x 2050 pixels, more than the 2049 "
                                       "x 2049 allowed");
  EXPECT_EQ(CountMatching("Can not load image, further processing not performed"), 1u);
  work_->ProcessImageFile(wide, 1000, "wide");
  ASSERT_TRUE(window_.RunUntilIdle());
  EXPECT_EQ(CountMatching("Size: 2050x2050\\. Resolution: 1000 dpi\\. Extraction started.*"), 1u);
}

// A WSQ file states the resolution it was scanned at: that one, not the file list's, is the
// image's resolution in extraction and in the size it may have.
TEST_F(WorkflowTest, AWsqFilesResolutionTakesThePlaceOfTheEntrys) {
  CGrayImage print;
  ASSERT_TRUE(print.LoadFromFile(Fixture("101_1")));
  const auto wsq = [&](const std::string& name, int32_t ppi, bool stretched) {
    WsqEncoding encoding;
    encoding.ppi = ppi;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeWsq(print, encoding, bytes));
    // The frame header's height and width claim 2050 x 2050 over the print's coded data.
    const size_t frame = Find(bytes, 0xA2);
    if (stretched) {
      for (size_t i : {frame + 6, frame + 8}) {
        bytes[i] = 2050 >> 8;
        bytes[i + 1] = 2050 & 0xFF;
      }
    }
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  };
  const struct {
    std::string file;
    const char* logged;
    const char* refusal;  // the box's text after the file name, or empty
  } cases[] = {
      {wsq("stated.wsq", 1000, false), "Size: .*Resolution: 1000 dpi\\. Extraction started.*", ""},
      {wsq("unstated.wsq", -1, false), "Size: .*Resolution: 500 dpi\\. Extraction started.*", ""},
      // Over the 2049 pixels extraction takes at 500 dpi, within its 4098 at 1000: the size is
      // checked at the resolution the file states, and the decoder then finds the data short.
      {wsq("large_unstated.wsq", -1, true), nullptr,
       "the image is 2050 x 2050 pixels, more than the 2049 x 2049 allowed"},
      {wsq("large_stated.wsq", 1000, true), nullptr,
       "the WSQ image is damaged: the coded data of block 1 ends after"},
  };
  StartOffline(kModeEnrollment);
  for (const auto& c : cases) {
    window_.boxes.clear();
    work_->ProcessImageFile(c.file, 500, "wsq");
    ASSERT_TRUE(window_.RunUntilIdle());
    if (c.logged != nullptr) {
      // (A print scanned at 500 dpi read as 1000 dpi may then hold too few minutiae.)
      EXPECT_EQ(CountMatching(c.logged), 1u) << c.file;
      continue;
    }
    ASSERT_EQ(window_.boxes.size(), 1u) << c.file;
    EXPECT_EQ(window_.boxes[0].text.rfind(
                  "Can not load image from file \"" + c.file + "\"\n" + c.refusal, 0),
              0u)
        << window_.boxes[0].text;
  }
}

TEST_F(WorkflowTest, OneSelectedFileIsProcessedWithoutATask) {
  StartOffline(kModeEnrollment);
  work_->OpenImageFiles({Fixture("101_1")});
  EXPECT_EQ(work_->State().task, nullptr);
  ASSERT_TRUE(window_.RunUntilIdle());
  EXPECT_EQ(CountMatching(".*files selected.*"), 0u);
  EXPECT_EQ(CountMatching("Loading image: .*101_1\\.png"), 1u);
  EXPECT_EQ(work_->Database().GetFingerId(0), "101_1") << "the default finger-ID template";
}

TEST_F(WorkflowTest, ImageCountsOfTheSetModes) {
  struct Case {
    ArcDemoMode mode;
    size_t files;
    const char* box;
  };
  const Case cases[] = {
      {kModeEnrollmentWithGen, 2, "Enrollment with generalization requires 3 images"},
      {kModeVerification, 3, "Verification verification requires 2 images"},
  };
  StartOffline(kModeEnrollment);
  for (const auto& c : cases) {
    work_->SwitchMode(c.mode);
    window_.boxes.clear();
    work_->OpenImageFiles(std::vector<std::string>(c.files, Fixture("101_1")));
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text, c.box);
    EXPECT_FALSE(work_->Busy());
  }
}

TEST_F(WorkflowTest, VerificationOfTwoImages) {
  StartOffline(kModeVerification);
  settings_.options.images_from_file.prompt = true;
  work_->OpenImageFiles({Fixture("101_1"), Fixture("101_2")});
  ASSERT_TRUE(window_.RunUntilIdle());
  EXPECT_TRUE(window_.entries.empty()) << "verification shows no entry form";
  EXPECT_EQ(CountMatching(std::string("Verification (succeeded|failed)\\. Similarity: [0-9]+\\. "
                                      "Time: ") +
                          kTime),
            1u);
  EXPECT_EQ(CountMatching("File list complete: 2 files proceeded"), 1u);
  EXPECT_EQ(CountMatching("Time: .*"), 1u) << "the report of other modes is the time alone";
}

TEST_F(WorkflowTest, MinimalMinutiaCountIsInclusive) {
  StartOffline(kModeEnrollment);
  ProcessOne(Fixture("101_1"), "probe");
  const int32_t count = static_cast<int32_t>(work_->CurrentFeatures().minutiae.size());
  ASSERT_GT(count, 0);
  settings_.options.enrollment.minimal_minutia_count = count + 1;
  ProcessOne(Fixture("101_1"), "refused");
  settings_.options.enrollment.minimal_minutia_count = count;
  ProcessOne(Fixture("101_1"), "accepted");
  ASSERT_EQ(work_->Database().GetRecordCount(), 2);
  EXPECT_EQ(work_->Database().GetFingerId(1), "accepted");
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(
      window_.boxes[0].text,
      FormatText("Minutia count (%d) is less than minimal accepted value (%d)", count, count + 1));
}

TEST_F(WorkflowTest, DuplicateSearch) {
  struct Case {
    bool warn_different;
    const char* finger_id;
    MessageAnswer answer;
    bool asked;
    bool added;
  };
  const Case cases[] = {
      {true, "A", MessageAnswer::kYes, false, true},  // same finger ID: added silently
      {true, "a", MessageAnswer::kNo, true, false},   // IDs compare case-sensitively
      {true, "B", MessageAnswer::kYes, true, true},
      {false, "A", MessageAnswer::kNo, true, false},  // asked whatever the IDs
  };
  StartOffline(kModeEnrollment);
  settings_.options.enrollment.search_for_duplicates = true;
  ProcessOne(Fixture("101_1"), "A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finger_id);
    settings_.options.enrollment.warn_different_finger_id = c.warn_different;
    const int32_t before = work_->Database().GetRecordCount();
    window_.boxes.clear();
    window_.answers = {c.answer};
    ProcessOne(Fixture("101_2"), c.finger_id);
    EXPECT_EQ(window_.boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(window_.boxes[0].text,
                "Duplicate found. Finger ID: \"A\". Record ID: 0\nAdd to the database?");
      EXPECT_EQ(window_.boxes[0].buttons, MessageButtons::kYesNo);
    }
    EXPECT_EQ(work_->Database().GetRecordCount(), before + (c.added ? 1 : 0));
    window_.answers.clear();
  }
  EXPECT_EQ(window_.wait_texts.back(), "Searching for duplicates");
}

// The duplicate search goes through the whole store, not only as far as its first progress
// report would have taken it.
TEST_F(WorkflowTest, DuplicateSearchFindsARecordBehindManyOthers) {
  StartOffline(kModeEnrollment);
  ProcessOne(Fixture("101_1"), "target");
  UnpackedFeatures target = work_->CurrentFeatures();
  std::vector<uint8_t> target_record(static_cast<size_t>(kFeaturesBufferSize));
  const int32_t target_size = PackFeatures(target, target_record.data());
  ProcessOne(Fixture("103_1"), "other");
  UnpackedFeatures other = work_->CurrentFeatures();
  // Same G as the target, so that the fillers come first in the target's bucket.
  other.g = target.g;
  std::vector<uint8_t> record(static_cast<size_t>(kFeaturesBufferSize));
  const int32_t size = PackFeatures(other, record.data());
  work_->Database().Clear();
  for (int32_t i = 0; i < 1500; ++i) {
    work_->Database().AddRecord(record.data(), static_cast<uint32_t>(size), "other");
  }
  work_->Database().AddRecord(target_record.data(), static_cast<uint32_t>(target_size), "target");

  settings_.options.enrollment.search_for_duplicates = true;
  window_.answers = {MessageAnswer::kNo};
  ProcessOne(Fixture("101_2"), "new");
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_EQ(window_.boxes[0].text,
            "Duplicate found. Finger ID: \"target\". Record ID: 0\nAdd to the database?");
  EXPECT_EQ(work_->Database().GetRecordCount(), 1501);
}

TEST_F(WorkflowTest, DatabaseStartUp) {
  const std::string path = (dir_ / "fingers.db").string();
  work_->OpenDatabaseAtStartup(path);
  ASSERT_TRUE(window_.RunUntilIdle());
  ProcessOne(Fixture("101_1"), "101");
  EXPECT_EQ(window_.status_records, "Records in the database: 1");
  EXPECT_EQ(window_.status_source, fs::absolute(path).string());
  work_->CloseDatabase();
  const auto lines = window_.Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Database file not found. Creating");
  EXPECT_EQ(lines[1], "Database open started...");
  EXPECT_EQ(lines[2], "Database open complete: no records loaded");
  EXPECT_EQ(lines[3], "Switching to mode: Enrollment");
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Database closed\\. Time: .*")));
  EXPECT_EQ(window_.wait_texts.back(), "Closing database");

  // Reopened: the record is there under its table ID.
  CRecordingWindow window;
  CMainWindow work(window, settings_);
  window.Attach(&work);
  work.OpenDatabaseAtStartup(path);
  ASSERT_TRUE(window.RunUntilIdle());
  const auto reopened = window.Lines();
  ASSERT_GE(reopened.size(), 3u);
  EXPECT_EQ(reopened[0], "Database open started...");
  EXPECT_EQ(reopened[1], "Database open complete: 1 record loaded");
  EXPECT_TRUE(std::regex_match(reopened[2], std::regex("Time: .*")));
  EXPECT_EQ(work.Database().GetRecordId(0), 1);
}

TEST_F(WorkflowTest, MissingDatabaseWithoutCreateWorksOffline) {
  settings_.main_form.create_database_if_not_exists = false;
  work_->OpenDatabaseAtStartup((dir_ / "absent.db").string());
  ASSERT_TRUE(window_.RunUntilIdle());
  const auto lines = window_.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Database file not found. Working offline");
  EXPECT_EQ(lines[1], "Switching to mode: Enrollment");
  EXPECT_EQ(window_.status_records, "Records in the database: 0 (Offline)");
  EXPECT_EQ(window_.status_source, "");
  EXPECT_FALSE(fs::exists(dir_ / "absent.db"));
}

TEST_F(WorkflowTest, FileListsThatDoNotStart) {
  StartOffline(kModeEnrollment);
  const std::string empty = WriteList({});
  EXPECT_FALSE(work_->OpenFileListFile(empty));
  EXPECT_FALSE(work_->OpenFileListFile((dir_ / "none.arcfl").string()));
  ASSERT_EQ(window_.boxes.size(), 2u);
  EXPECT_EQ(window_.boxes[0].text, "File list is empty");
  EXPECT_EQ(window_.boxes[1].text, "Can not open file list \"" + (dir_ / "none.arcfl").string() +
                                       "\"\nNo such file or directory");
  EXPECT_FALSE(work_->Busy());
}

TEST_F(WorkflowTest, ScannerImages) {
  CGrayImage image;
  ASSERT_TRUE(image.LoadFromFile(Fixture("101_1")));
  const std::string scanner = "UareU\\{7}";

  // Mode None takes no image.
  work_->OnScannerImage(scanner, image.Width(), image.Height(), image.Pixels(), 500);
  EXPECT_FALSE(work_->Busy());
  EXPECT_TRUE(window_.Lines().empty());

  StartOffline(kModeEnrollment);
  settings_.options.images_from_scanner.prompt = true;
  settings_.options.images_from_scanner.finger_id = "$(Name)-finger";
  work_->OnScannerImage(scanner, image.Width(), image.Height(), image.Pixels(), 500);
  ASSERT_TRUE(work_->Busy());
  // While the extraction runs, another image is ignored without a word.
  const size_t lines = window_.Lines().size();
  work_->OnScannerImage(scanner, image.Width(), image.Height(), image.Pixels(), 500);
  EXPECT_EQ(window_.Lines().size(), lines);
  ASSERT_TRUE(window_.RunUntilIdle());
  EXPECT_EQ(CountMatching("Image from scanner: UareU\\\\\\{7\\}"), 1u);
  ASSERT_EQ(window_.entries.size(), 1u);
  EXPECT_TRUE(window_.entries[0].scanner_source);
  EXPECT_EQ(window_.entries[0].name, scanner);
  EXPECT_EQ(window_.entries[0].finger_id, "$(Name)-finger");
  ASSERT_EQ(work_->Database().GetRecordCount(), 1);
  EXPECT_EQ(work_->Database().GetFingerId(0), "UareU-finger");

  // Cancelling the entry form enrolls nothing and logs nothing more.
  window_.accept_entry = false;
  work_->OnScannerImage(scanner, image.Width(), image.Height(), image.Pixels(), 500);
  ASSERT_TRUE(window_.RunUntilIdle());
  EXPECT_EQ(work_->Database().GetRecordCount(), 1);
  EXPECT_EQ(CountMatching("Adding to the database.*"), 1u);
}

// The identification panel's Stop ends the identification at its next report, and only it:
// the file list goes on.
TEST_F(WorkflowTest, StoppedIdentificationDoesNotStopTheFileList) {
  StartOffline(kModeEnrollment);
  ProcessOne(Fixture("101_1"), "101");
  ProcessOne(Fixture("102_1"), "102");
  work_->SwitchMode(kModeIdentification);
  ASSERT_TRUE(
      work_->OpenFileListFile(WriteList({{Fixture("101_2"), "101"}, {Fixture("102_2"), "102"}})));
  ASSERT_TRUE(window_.RunUntil([&] { return work_->State().identification != nullptr; }));
  EXPECT_TRUE(window_.commands.identification_stop_enabled);
  work_->StopIdentification();
  EXPECT_FALSE(window_.commands.identification_stop_enabled);
  EXPECT_EQ(window_.commands.stop_text, "S&top File list") << "the task is not stopping";
  ASSERT_TRUE(window_.RunUntilIdle());

  EXPECT_EQ(CountMatching(std::string("Identification stopped: no fingerprints matched \\(0% of "
                                      "database size\\)\\. Time: ") +
                          kTime),
            1u);
  EXPECT_EQ(CountMatching("Identification complete: .*"), 1u);
  EXPECT_EQ(CountMatching("File list complete: 2 files proceeded"), 1u);
  EXPECT_FALSE(work_->State().stop_identification);
}

// A box open during a file-list run is a pause of the run only when the run waits for it.
// The question on closing leaves the run going behind it, so its time is the run's: the
// run's time is then never less than its extractions' (they ran one after the other inside
// it), whatever the answer. An error box of an entry holds the run: its time is left out.
TEST_F(WorkflowTest, OnlyABoxTheRunWaitsForIsAPause) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kErrorBoxHeld = std::chrono::milliseconds(300);
  struct Case {
    const char* name;
    bool close_question;  // else an error box of the run's second entry
    MessageAnswer answer;
    const char* report_start;
  } const cases[] = {
      {"close question answered Yes: the run stops at its next entry", true, MessageAnswer::kYes,
       "File list stopped"},
      {"close question answered No: the run goes on to its end", true, MessageAnswer::kNo,
       "File list complete: 6 files proceeded"},
      {"error box of an entry: the run waits for it", false, MessageAnswer::kOk,
       "File list complete: 5 files proceeded"},
  };
  StartOffline(kModeEnrollment);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string missing = (dir_ / "missing.png").string();
    const std::vector<std::pair<std::string, std::string>> entries = {
        {Fixture("101_1"), "101"}, {c.close_question ? Fixture("101_2") : missing, "101"},
        {Fixture("101_3"), "101"}, {Fixture("102_1"), "102"},
        {Fixture("102_2"), "102"}, {Fixture("103_1"), "103"}};
    window_.answers = {c.answer};
    Clock::duration box_open{};
    window_.while_box_open = [&](const RecordedBox&) {
      const auto opened = Clock::now();
      if (c.close_question) {
        // Open while the run does most of its work.
        window_.RunUntil([&] { return work_->Statistics().processed >= 4 || !work_->Busy(); });
      } else {
        window_.RunUntil([&] { return Clock::now() - opened >= kErrorBoxHeld; });
      }
      box_open = Clock::now() - opened;
    };
    const auto started = Clock::now();
    ASSERT_TRUE(work_->OpenFileListFile(WriteList(entries)));
    if (c.close_question) {
      ASSERT_TRUE(window_.RunUntil([&] { return work_->Statistics().processed >= 1; }));
      EXPECT_FALSE(work_->CanClose());
      ASSERT_FALSE(window_.boxes.empty());
      EXPECT_EQ(window_.boxes.back().text,
                "Processing file list is in progress.\nDo you want to stop it?");
    }
    ASSERT_TRUE(window_.RunUntilIdle());
    const int64_t wall_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    const int64_t box_ms = std::chrono::duration_cast<std::chrono::milliseconds>(box_open).count();
    window_.while_box_open = nullptr;

    const auto report = LinesFrom("File list ");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0].rfind(c.report_start, 0), 0u) << report[0];
    const int64_t run_ms = ReportedTotal(report, "Average time per file: ");
    const int64_t extraction_ms = ReportedTotal(report, "Average extraction time: ");
    ASSERT_GE(run_ms, 0);
    ASSERT_GT(extraction_ms, 0);
    // A tick of rounding either way.
    EXPECT_GE(run_ms + 1, extraction_ms);
    EXPECT_LE(run_ms, wall_ms + 1);
    if (c.close_question) {
      EXPECT_GE(run_ms + 1, box_ms) << "the run went on while the question was open";
    } else {
      EXPECT_GE(box_ms, kErrorBoxHeld.count());
      EXPECT_LE(run_ms + box_ms, wall_ms + 1) << "the box's time is left out of the run's";
    }
    if (c.answer == MessageAnswer::kYes) {
      EXPECT_LT(work_->Statistics().processed, 6) << "stopped before the end";
    }
  }
}

}  // namespace
}  // namespace dactyra::test
