#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "base/exception.h"

namespace dactyra {
namespace {

namespace fs = std::filesystem;

const std::string kEveryOption = DACTYRA_TEST_DATA "/settings/every_option.r.settings";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using Box = std::pair<std::string, std::string>;  // text, caption

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dactyra_settings_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    file_ = dir_ + "/DactyraDemo.r.settings";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }
  void WriteFile(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  // Loads file_ from text; the boxes shown are in boxes_.
  Settings LoadFrom(const std::string& text) {
    WriteFile(text);
    Settings settings;
    LoadSettings(file_, settings, box_, EngineLink::kNone);
    return settings;
  }
  std::vector<Box> boxes_;
  ErrorBox box_ = [this](const std::string& text, const std::string& caption) {
    boxes_.emplace_back(text, caption);
  };
  std::string dir_;
  std::string file_;
};

void ExpectEveryOption(const Settings& s) {
  EngineOptions engine;
  engine.mode = 1;
  engine.returned_image = 0;
  engine.matching_threshold = 36;
  engine.matching_speed = 0;
  engine.maximal_rotation = 60;
  engine.generalization_threshold = 50;
  engine.gen_maximal_rotation = 90;
  EXPECT_EQ(s.engine, engine);
  const DemoOptions& o = s.options;
  EXPECT_FALSE(o.use_low_quality_images);
  EXPECT_EQ(o.images_from_file.finger_id, "$(Left(NameNoExt, 3))");
  EXPECT_FALSE(o.images_from_file.prompt);
  EXPECT_EQ(o.images_from_file.resolution, 500);
  EXPECT_EQ(o.images_from_scanner.finger_id, "$(ID) $(Time)");
  EXPECT_TRUE(o.images_from_scanner.prompt);
  EXPECT_FALSE(o.enrollment.check_minimal_minutia_count);
  EXPECT_EQ(o.enrollment.minimal_minutia_count, 12);
  EXPECT_FALSE(o.enrollment.search_for_duplicates);
  EXPECT_FALSE(o.enrollment.warn_different_finger_id);
  EXPECT_FALSE(o.identification.check_for_empty_database);
  EXPECT_FALSE(o.identification.use_g);
  EXPECT_EQ(o.identification.database_percent, 40);
  EXPECT_TRUE(o.identification.match_all_database);
  EXPECT_TRUE(o.identification.show_all_results);
  EXPECT_EQ(o.roc_calculation.mode, kRocHalf);
  const MainFormSettings& m = s.main_form;
  EXPECT_EQ(m.files_directory, "/data/images");
  EXPECT_EQ(m.file_lists_directory, "/data/lists");
  EXPECT_EQ(m.mode, kModeVerification);
  EXPECT_EQ(m.database_file_name, "/data/prints.mdb");
  EXPECT_FALSE(m.create_database_if_not_exists);
  EXPECT_FALSE(m.show_features);
  EXPECT_FALSE(m.show_singular_points);
  EXPECT_TRUE(m.show_blocked_orientations);
}

TEST_F(SettingsTest, EveryOptionLoadsSavesAndLoadsBack) {
  Settings loaded;
  LoadSettings(kEveryOption, loaded, box_, EngineLink::kNone);
  ExpectEveryOption(loaded);
  ASSERT_TRUE(SaveSettings(file_, loaded, box_, EngineLink::kNone));
  Settings again;
  LoadSettings(file_, again, box_, EngineLink::kNone);
  ExpectEveryOption(again);
  EXPECT_TRUE(boxes_.empty());
  // Saving is stable and leaves no temporary file behind.
  const std::string first = ReadBytes(file_);
  ASSERT_TRUE(SaveSettings(file_, again, box_, EngineLink::kNone));
  EXPECT_EQ(ReadBytes(file_), first);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, SavedLayoutFollowsTheTableOrder) {
  Settings settings;
  settings.options.enrollment.check_minimal_minutia_count = false;
  ASSERT_TRUE(SaveSettings(file_, settings, box_, EngineLink::kNone));
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(file_.c_str()));
  // Every element with its attributes, depth first.
  std::vector<std::string> layout;
  std::vector<pugi::xml_node> stack{document.document_element()};
  struct Walker : pugi::xml_tree_walker {
    std::vector<std::string>* layout;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element) return true;
      std::string line = node.name();
      for (const pugi::xml_attribute& a : node.attributes()) {
        line += std::string(" ") + a.name() + "=" + a.value();
      }
      layout->push_back(line);
      return true;
    }
  } walker;
  walker.layout = &layout;
  document.traverse(walker);
  const std::vector<std::string> expected = {
      "DactyraDemo",
      "Dactyra",
      "Options mode=0 returnedImage=1 matchingThreshold=48 matchingSpeed=256 "
      "maximalRotation=120 generalizationThreshold=60 genMaximalRotation=120",
      "Options useLowQualityImages=True",
      "ImagesFromFile fingerId=$(NameNoExt) prompt=True resolution=250",
      "ImagesFromScanner fingerId=$(Name) $(Date) $(Time) prompt=False",
      "Enrollment checkMinimalMinutiaCount=False minimalMinutiaCount=10 "
      "searchForDuplicates=True warnDifferentFingerId=True",
      "Identification checkForEmptyDatabase=True useG=True databasePercent=100 "
      "matchAllDatabase=False showAllResults=False",
      "RocCalculation mode=Full",
      "MainForm FilesDirectory= FileListsDirectory= Mode=Enrollment",
      "Database FileName=DactyraDemo.db CreateIfNotExists=True",
      "View ShowFeatures=True ShowSingularPoints=True ShowBlockedOrientations=False",
  };
  EXPECT_EQ(layout, expected);
}

// A server's database: its attributes are written only for it, and its password never.
TEST_F(SettingsTest, AServersDatabaseIsSavedWithoutItsPassword) {
  Settings settings;
  settings.main_form.database_file_name =
      "postgresql://station:Secret-1@db/gallery?sslmode=require";
  settings.main_form.database_provider = "PostgreSQL";
  settings.main_form.identify_on_server = true;
  ASSERT_TRUE(SaveSettings(file_, settings, box_, EngineLink::kNone));
  const std::string text = ReadBytes(file_);
  EXPECT_EQ(text.find("Secret-1"), std::string::npos) << text;
  Settings loaded;
  LoadSettings(file_, loaded, box_, EngineLink::kNone);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(loaded.main_form.database_file_name, "postgresql://station@db/gallery?sslmode=require");
  EXPECT_EQ(loaded.main_form.database_provider, "PostgreSQL");
  EXPECT_TRUE(loaded.main_form.identify_on_server);
}

TEST_F(SettingsTest, MissingFileGivesDefaultsSilently) {
  Settings settings;
  settings.options.identification.database_percent = 3;
  LoadSettings(dir_ + "/missing.r.settings", settings, box_, EngineLink::kNone);
  EXPECT_EQ(settings.options.identification.database_percent, 100);
  EXPECT_TRUE(boxes_.empty());
}

struct BrokenFile {
  const char* text;
  const char* message;
};

class BrokenFileTest : public SettingsTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenFileTest, GivesOneBoxAndAllDefaults) {
  const Settings settings = LoadFrom(GetParam().text);
  EXPECT_EQ(boxes_, (std::vector<Box>{{GetParam().message, "Loading settings"}}));
  EXPECT_EQ(settings.main_form.mode, kModeEnrollment);
  EXPECT_EQ(settings.options.images_from_file.resolution, 250);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BrokenFileTest,
    ::testing::Values(BrokenFile{"<DactyraDemo><MainForm Mode=\"None\"></DactyraDemo>",
                                 "Can not load settings from file"},
                      BrokenFile{"", "Can not load settings from file"},
                      BrokenFile{"<Other><MainForm Mode=\"None\"/></Other>",
                                 "<DactyraDemo> element not found"},
                      BrokenFile{"<dactyrademo><MainForm Mode=\"None\"/></dactyrademo>",
                                 "<DactyraDemo> element not found"}));

// A settings path that names no regular file is refused at once: a pipe without a writer
// would otherwise hold the start-up forever, a device be read without end.
TEST_F(SettingsTest, NoRegularFileIsWaitedOnOrReadWithoutEnd) {
  const std::string pipe = dir_ + "/pipe.r.settings";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_ + "/folder.r.settings";
  fs::create_directory(folder);
  for (const std::string& file : {pipe, folder, std::string("/dev/zero")}) {
    boxes_.clear();
    Settings settings;
    LoadSettings(file, settings, box_, EngineLink::kNone);
    EXPECT_EQ(boxes_, (std::vector<Box>{{"Can not load settings from file", "Loading settings"}}))
        << file;
    EXPECT_EQ(settings.main_form.mode, kModeEnrollment) << file;
  }
}

// Each case: the file, the boxes it gives and a check of what was read.
struct Subtree {
  const char* name;
  const char* text;
  std::vector<Box> boxes;
  std::function<void(const Settings&)> check;
};

class SubtreeTest : public SettingsTest, public ::testing::WithParamInterface<Subtree> {};

TEST_P(SubtreeTest, FailsAloneAndKeepsWhatWasRead) {
  const Settings settings = LoadFrom(GetParam().text);
  EXPECT_EQ(boxes_, GetParam().boxes);
  GetParam().check(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SubtreeTest,
    ::testing::Values(
        Subtree{"BadIntegerInOptions",
                "<DactyraDemo><Options useLowQualityImages='False'>"
                "<ImagesFromFile resolution=' 500 '/>"
                "<Enrollment checkMinimalMinutiaCount='False' minimalMinutiaCount='ten'/>"
                "<Identification useG='False'/></Options>"
                "<MainForm Mode='Identification'/></DactyraDemo>",
                {{"Can not convert string to int", "Loading options"}},
                [](const Settings& s) {
                  EXPECT_FALSE(s.options.use_low_quality_images);
                  EXPECT_EQ(s.options.images_from_file.resolution, 500);
                  EXPECT_FALSE(s.options.enrollment.check_minimal_minutia_count);
                  EXPECT_EQ(s.options.enrollment.minimal_minutia_count, 10);
                  EXPECT_TRUE(s.options.identification.use_g);
                  EXPECT_EQ(s.main_form.mode, kModeIdentification);
                }},
        Subtree{"LowerCaseRocMode",
                "<DactyraDemo><Options><RocCalculation mode='full'/></Options></DactyraDemo>",
                {{"Can not convert string to RocCalculationMode", "Loading options"}},
                [](const Settings& s) { EXPECT_EQ(s.options.roc_calculation.mode, kRocFull); }},
        Subtree{"BadBoolean",
                "<DactyraDemo><Options useLowQualityImages='yes'/>"
                "<MainForm><View ShowFeatures=' false '/></MainForm></DactyraDemo>",
                {{"Can not convert string to bool", "Loading options"}},
                [](const Settings& s) {
                  EXPECT_TRUE(s.options.use_low_quality_images);
                  EXPECT_FALSE(s.main_form.show_features);
                }},
        Subtree{
            "PercentOutOfRange",
            "<DactyraDemo><Options><Identification databasePercent='150'/></Options>"
            "</DactyraDemo>",
            {{"Database percent have to be in range from 0 to 100", "Loading options"}},
            [](const Settings& s) { EXPECT_EQ(s.options.identification.database_percent, 100); }},
        Subtree{
            "NegativeMinutiaCount",
            "<DactyraDemo><Options><Enrollment minimalMinutiaCount='-1'/></Options>"
            "</DactyraDemo>",
            {{"Minimal minutia count have to be not less than zero", "Loading options"}},
            [](const Settings& s) { EXPECT_EQ(s.options.enrollment.minimal_minutia_count, 10); }},
        Subtree{"UnknownMode",
                "<DactyraDemo><Options useLowQualityImages='False'/>"
                "<MainForm FilesDirectory='/img' Mode='enrollment'>"
                "<Database FileName='x.mdb'/></MainForm></DactyraDemo>",
                {{"Can not convert string to ArcDemoMode", "Loading Main form options"}},
                [](const Settings& s) {
                  EXPECT_FALSE(s.options.use_low_quality_images);
                  EXPECT_EQ(s.main_form.files_directory, "/img");
                  EXPECT_EQ(s.main_form.mode, kModeEnrollment);
                  EXPECT_EQ(s.main_form.database_file_name, "DactyraDemo.db");
                }},
        Subtree{"BadEngineOption",
                "<DactyraDemo><Dactyra><Options matchingThreshold='high'/></Dactyra>"
                "<MainForm Mode='None'/></DactyraDemo>",
                {{"Can not convert string to int", "Loading Dactyra options"}},
                [](const Settings& s) {
                  EXPECT_EQ(s.engine.matching_threshold, 48);
                  EXPECT_EQ(s.main_form.mode, kModeNone);
                }},
        Subtree{"EmptyOptionsAndNoneMode",
                "<DactyraDemo><Options/><MainForm Mode='None'/></DactyraDemo>",
                {},
                [](const Settings& s) {
                  EXPECT_TRUE(s.options.use_low_quality_images);
                  EXPECT_EQ(s.options.images_from_file.finger_id, "$(NameNoExt)");
                  EXPECT_EQ(s.options.images_from_scanner.finger_id, "$(Name) $(Date) $(Time)");
                  EXPECT_EQ(s.main_form.mode, kModeNone);
                }},
        Subtree{"NamesAreCaseSensitive",
                "<DactyraDemo><options useLowQualityImages='False'/>"
                "<MainForm mode='None'/></DactyraDemo>",
                {},
                [](const Settings& s) {
                  EXPECT_TRUE(s.options.use_low_quality_images);
                  EXPECT_EQ(s.main_form.mode, kModeEnrollment);
                }}),
    [](const ::testing::TestParamInfo<Subtree>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, FailedSaveShowsABoxAndLeavesNothingBehind) {
  // A folder in the file's place: the new file is written, but cannot replace it.
  fs::create_directories(file_ + "/kept");
  EXPECT_FALSE(SaveSettings(file_, Settings(), box_, EngineLink::kNone));
  EXPECT_EQ(
      boxes_,
      (std::vector<Box>{{"Can not save settings to file \"" + file_ + "\"", "Saving settings"}}));
  EXPECT_TRUE(fs::exists(file_ + "/kept"));
  EXPECT_FALSE(fs::exists(file_ + ".new"));
}

TEST_F(SettingsTest, SaveCreatesAMissingFolder) {
  const std::string nested = dir_ + "/config/DactyraDemo/DactyraDemo.r.settings";
  ASSERT_TRUE(SaveSettings(nested, Settings(), box_, EngineLink::kNone));
  EXPECT_TRUE(fs::exists(nested));
}

TEST(ModeTextTest, ConvertsBothWays) {
  for (const ArcDemoMode mode : {kModeNone, kModeEnrollment, kModeEnrollmentWithGen,
                                 kModeVerification, kModeIdentification}) {
    EXPECT_EQ(ArcDemoModeFromText(ArcDemoModeText(mode)), mode);
  }
  EXPECT_EQ(ArcDemoModeName(kModeEnrollmentWithGen), "Enrollment with generalization");
  EXPECT_EQ(ArcDemoModeName(static_cast<ArcDemoMode>(7)), "[Unknown]");
  EXPECT_THROW(ArcDemoModeText(static_cast<ArcDemoMode>(7)), CException);
  EXPECT_THROW(RocCalculationModeText(static_cast<RocCalculationMode>(3)), CException);
  EXPECT_EQ(RocCalculationModeFromText("Minimal"), kRocMinimal);
}

}  // namespace
}  // namespace dactyra
