#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "base/exception.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "base/program_paths.h"
#include "base/text.h"
#include "database/connection_string.h"

namespace dactyra {

namespace {

// Element names: the root is named after the program, the engine's element after the engine.
constexpr const char* kRootElement = kProgramName;
constexpr const char* kEngineElement = "Dactyra";
constexpr const char* kSettingsExtension = "r.settings";
// Far above any settings the program writes (a few kilobytes); a larger file is not ours.
constexpr uint64_t kLargestSettingsFile = 16u << 20;

struct ModeRow {
  ArcDemoMode mode;
  const char* text;
  const char* name;
};

const ModeRow kModes[] = {
    {kModeNone, "None", "None"},
    {kModeEnrollment, "Enrollment", "Enrollment"},
    {kModeEnrollmentWithGen, "EnrollmentWithGen", "Enrollment with generalization"},
    {kModeVerification, "Verification", "Verification"},
    {kModeIdentification, "Identification", "Identification"},
};

// --- Attribute readers and writers --------------------------------------------------------

void Read(const pugi::xml_node& element, const char* name, bool& value) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (attribute) value = StrToBool(attribute.value(), "True", "False");
}

void Read(const pugi::xml_node& element, const char* name, int32_t& value) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (attribute) value = StrToInt(attribute.value(), "", 10);
}

void Read(const pugi::xml_node& element, const char* name, std::string& value) {
  const pugi::xml_attribute attribute = element.attribute(name);
  if (attribute) value = attribute.value();
}

void Write(pugi::xml_node& element, const char* name, bool value) {
  element.append_attribute(name).set_value(value ? "True" : "False");
}

void Write(pugi::xml_node& element, const char* name, int32_t value) {
  element.append_attribute(name).set_value(IntToText(value).c_str());
}

void Write(pugi::xml_node& element, const char* name, const std::string& value) {
  element.append_attribute(name).set_value(value.c_str());
}

// --- Subtrees -------------------------------------------------------------------------------

// Reads straight into the record, so that values read before a failure stay.
void ReadOptions(const pugi::xml_node& element, DemoOptions& options) {
  Read(element, "useLowQualityImages", options.use_low_quality_images);
  if (const pugi::xml_node group = element.child("ImagesFromFile")) {
    Read(group, "fingerId", options.images_from_file.finger_id);
    Read(group, "prompt", options.images_from_file.prompt);
    Read(group, "resolution", options.images_from_file.resolution);
  }
  if (const pugi::xml_node group = element.child("ImagesFromScanner")) {
    Read(group, "fingerId", options.images_from_scanner.finger_id);
    Read(group, "prompt", options.images_from_scanner.prompt);
  }
  if (const pugi::xml_node group = element.child("Enrollment")) {
    auto& enrollment = options.enrollment;
    Read(group, "checkMinimalMinutiaCount", enrollment.check_minimal_minutia_count);
    int32_t count = enrollment.minimal_minutia_count;
    Read(group, "minimalMinutiaCount", count);
    // The options window refuses these values; a hand-edited file must not bring them in.
    if (count < 0) throw CException("Minimal minutia count have to be not less than zero");
    enrollment.minimal_minutia_count = count;
    Read(group, "searchForDuplicates", enrollment.search_for_duplicates);
    Read(group, "warnDifferentFingerId", enrollment.warn_different_finger_id);
  }
  if (const pugi::xml_node group = element.child("Identification")) {
    auto& identification = options.identification;
    Read(group, "checkForEmptyDatabase", identification.check_for_empty_database);
    Read(group, "useG", identification.use_g);
    int32_t percent = identification.database_percent;
    Read(group, "databasePercent", percent);
    if (percent < 0 || percent > 100) {
      throw CException("Database percent have to be in range from 0 to 100");
    }
    identification.database_percent = percent;
    Read(group, "matchAllDatabase", identification.match_all_database);
    Read(group, "showAllResults", identification.show_all_results);
  }
  if (const pugi::xml_node group = element.child("RocCalculation")) {
    if (const pugi::xml_attribute mode = group.attribute("mode")) {
      options.roc_calculation.mode = RocCalculationModeFromText(mode.value());
    }
  }
}

void WriteOptions(pugi::xml_node& element, const DemoOptions& options) {
  Write(element, "useLowQualityImages", options.use_low_quality_images);
  pugi::xml_node file = element.append_child("ImagesFromFile");
  Write(file, "fingerId", options.images_from_file.finger_id);
  Write(file, "prompt", options.images_from_file.prompt);
  Write(file, "resolution", options.images_from_file.resolution);
  pugi::xml_node scanner = element.append_child("ImagesFromScanner");
  Write(scanner, "fingerId", options.images_from_scanner.finger_id);
  Write(scanner, "prompt", options.images_from_scanner.prompt);
  pugi::xml_node enrollment = element.append_child("Enrollment");
  Write(enrollment, "checkMinimalMinutiaCount", options.enrollment.check_minimal_minutia_count);
  Write(enrollment, "minimalMinutiaCount", options.enrollment.minimal_minutia_count);
  Write(enrollment, "searchForDuplicates", options.enrollment.search_for_duplicates);
  Write(enrollment, "warnDifferentFingerId", options.enrollment.warn_different_finger_id);
  pugi::xml_node identification = element.append_child("Identification");
  Write(identification, "checkForEmptyDatabase", options.identification.check_for_empty_database);
  Write(identification, "useG", options.identification.use_g);
  Write(identification, "databasePercent", options.identification.database_percent);
  Write(identification, "matchAllDatabase", options.identification.match_all_database);
  Write(identification, "showAllResults", options.identification.show_all_results);
  pugi::xml_node roc = element.append_child("RocCalculation");
  Write(roc, "mode", RocCalculationModeText(options.roc_calculation.mode));
}

void ReadMainForm(const pugi::xml_node& element, MainFormSettings& main_form) {
  Read(element, "FilesDirectory", main_form.files_directory);
  Read(element, "FileListsDirectory", main_form.file_lists_directory);
  if (const pugi::xml_attribute mode = element.attribute("Mode")) {
    main_form.mode = ArcDemoModeFromText(mode.value());
  }
  if (const pugi::xml_node database = element.child("Database")) {
    Read(database, "FileName", main_form.database_file_name);
    Read(database, "CreateIfNotExists", main_form.create_database_if_not_exists);
    Read(database, "Provider", main_form.database_provider);
    Read(database, "IdentifyOnServer", main_form.identify_on_server);
  }
  if (const pugi::xml_node view = element.child("View")) {
    Read(view, "ShowFeatures", main_form.show_features);
    Read(view, "ShowSingularPoints", main_form.show_singular_points);
    Read(view, "ShowBlockedOrientations", main_form.show_blocked_orientations);
  }
}

void WriteMainForm(pugi::xml_node& element, const MainFormSettings& main_form) {
  Write(element, "FilesDirectory", main_form.files_directory);
  Write(element, "FileListsDirectory", main_form.file_lists_directory);
  Write(element, "Mode", ArcDemoModeText(main_form.mode));
  pugi::xml_node database = element.append_child("Database");
  // A server's password never reaches the file: libpq's password file holds it.
  Write(database, "FileName", ConnectionStringWithoutPassword(main_form.database_file_name));
  Write(database, "CreateIfNotExists", main_form.create_database_if_not_exists);
  // The server's attributes only when set, so that a station's file stays as it was.
  if (!main_form.database_provider.empty()) {
    Write(database, "Provider", main_form.database_provider);
  }
  if (main_form.identify_on_server) Write(database, "IdentifyOnServer", true);
  pugi::xml_node view = element.append_child("View");
  Write(view, "ShowFeatures", main_form.show_features);
  Write(view, "ShowSingularPoints", main_form.show_singular_points);
  Write(view, "ShowBlockedOrientations", main_form.show_blocked_orientations);
}

// Runs one reader; a failure goes to the error box and the caller goes on.
template <typename Reader>
void ReadSubtree(const Reader& reader, const std::string& caption, const ErrorBox& error_box) {
  try {
    reader();
  } catch (const std::exception& e) {
    error_box(e.what(), caption);
  }
}

// The folder a settings file name lies in ("." for a bare name).
std::string FolderOf(const std::string& file_name) {
  const size_t slash = file_name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : file_name.substr(0, slash);
}

// Writes text to a new file beside file_name, flushes it to disk and renames it over
// file_name. Raises with the file name on any failure, leaving the old file in place.
void ReplaceFile(const std::string& file_name, const std::string& text) {
  const std::string failure = "Can not save settings to file \"" + file_name + "\"";
  const std::string temporary = file_name + ".new";
  const int handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) throw CException(failure);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(handle, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool synced = written == text.size() && ::fsync(handle) == 0;
  if ((::close(handle) != 0 && errno != EINTR) || !synced ||
      std::rename(temporary.c_str(), file_name.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw CException(failure);
  }
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  const int folder = ::open(FolderOf(file_name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace

ArcDemoMode ArcDemoModeFromText(const std::string& text) {
  for (const ModeRow& row : kModes) {
    if (text == row.text) return row.mode;
  }
  throw CException("Can not convert string to ArcDemoMode");
}

std::string ArcDemoModeText(ArcDemoMode mode) {
  for (const ModeRow& row : kModes) {
    if (mode == row.mode) return row.text;
  }
  throw CException("Can not convert ArcDemoMode to string");
}

std::string ArcDemoModeName(ArcDemoMode mode) {
  for (const ModeRow& row : kModes) {
    if (mode == row.mode) return row.name;
  }
  return "[Unknown]";
}

std::string SettingsFilePath() {
  return IncludeTrailingSeparator(ProgramFileFolder(UserFolderKind::kConfig)) + kProgramName + "." +
         kSettingsExtension;
}

void LoadSettings(const std::string& file_name, Settings& settings, const ErrorBox& error_box,
                  EngineLink engine) {
  settings = Settings();
  pugi::xml_document document;
  pugi::xml_node root;
  try {
    if (engine == EngineLink::kGlobalContext) settings.engine.ReadFromEngine();
    struct stat info;
    if (::stat(file_name.c_str(), &info) != 0 && errno == ENOENT) return;
    // Read as a regular file of bounded size: a pipe or a device given as the settings
    // would otherwise be waited on or read without end.
    std::vector<uint8_t> text;
    if (!ReadFileBytes(file_name, text, kLargestSettingsFile) ||
        !document.load_buffer(text.data(), text.size())) {
      throw CException("Can not load settings from file");
    }
    root = document.document_element();
    if (!root || std::string(root.name()) != kRootElement) {
      throw CException(FormatText("<%s> element not found", kRootElement));
    }
  } catch (const std::exception& e) {
    error_box(e.what(), "Loading settings");
    return;
  }

  if (const pugi::xml_node engine_element = root.child(kEngineElement)) {
    ReadSubtree(
        [&] {
          settings.engine.Load(engine_element.child("Options"));
          if (engine == EngineLink::kGlobalContext) settings.engine.WriteToEngine();
        },
        std::string("Loading ") + kEngineElement + " options", error_box);
  }
  if (const pugi::xml_node options = root.child("Options")) {
    ReadSubtree([&] { ReadOptions(options, settings.options); }, "Loading options", error_box);
  }
  if (const pugi::xml_node main_form = root.child("MainForm")) {
    ReadSubtree([&] { ReadMainForm(main_form, settings.main_form); }, "Loading Main form options",
                error_box);
  }
}

bool SaveSettings(const std::string& file_name, const Settings& settings, const ErrorBox& error_box,
                  EngineLink engine) {
  try {
    EngineOptions engine_options = settings.engine;
    if (engine == EngineLink::kGlobalContext) engine_options.ReadFromEngine();
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRootElement);
    pugi::xml_node engine_element = root.append_child(kEngineElement);
    pugi::xml_node engine_options_element = engine_element.append_child("Options");
    engine_options.Save(engine_options_element);
    pugi::xml_node options = root.append_child("Options");
    WriteOptions(options, settings.options);
    pugi::xml_node main_form = root.append_child("MainForm");
    WriteMainForm(main_form, settings.main_form);

    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    CreateDirectories(FolderOf(file_name));
    ReplaceFile(file_name, text.str());
    return true;
  } catch (const std::exception& e) {
    error_box(e.what(), "Saving settings");
    return false;
  }
}

}  // namespace dactyra
