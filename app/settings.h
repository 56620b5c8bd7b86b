// The settings file: the engine's options, the demo's options and the main window's state in
// one XML file, read once when the main window is created and written once when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/default_database_file.h"
#include "facade/engine_options.h"
#include "roc/roc_calculation_mode.h"

namespace dactyra {

// The working mode. Settings text: "None", "Enrollment", "EnrollmentWithGen",
// "Verification", "Identification".
enum ArcDemoMode : int32_t {
  kModeNone = -1,
  kModeEnrollment = 0,
  kModeEnrollmentWithGen = 1,
  kModeVerification = 2,
  kModeIdentification = 3,
};

// Exact, case-sensitive; "Can not convert string to ArcDemoMode" otherwise.
ArcDemoMode ArcDemoModeFromText(const std::string& text);
// "Can not convert ArcDemoMode to string" for a value outside the table.
std::string ArcDemoModeText(ArcDemoMode mode);
// "Enrollment with generalization", ...; "[Unknown]" outside the table.
std::string ArcDemoModeName(ArcDemoMode mode);

// The demo's options (the Options element), with their defaults.
struct DemoOptions {
  bool use_low_quality_images = true;
  struct {
    std::string finger_id = "$(NameNoExt)";
    bool prompt = true;
    int32_t resolution = 250;
  } images_from_file;
  struct {
    std::string finger_id = "$(Name) $(Date) $(Time)";
    bool prompt = false;
  } images_from_scanner;
  struct {
    bool check_minimal_minutia_count = true;
    int32_t minimal_minutia_count = 10;
    bool search_for_duplicates = true;
    bool warn_different_finger_id = true;
  } enrollment;
  struct {
    bool check_for_empty_database = true;
    bool use_g = true;
    int32_t database_percent = 100;
    bool match_all_database = false;
    bool show_all_results = false;
  } identification;
  struct {
    RocCalculationMode mode = kRocFull;
  } roc_calculation;
};

// The main window's state (the MainForm element).
struct MainFormSettings {
  std::string files_directory;
  std::string file_lists_directory;
  // The mode entered at start-up.
  ArcDemoMode mode = kModeEnrollment;
  // Relative to the program's file folder (beside the program, or the XDG data folder when
  // that is not writable or is a system folder), or absolute.
  // For a PostgreSQL server, its connection string or postgresql:// URI (written to the
  // file without its password).
  std::string database_file_name = DefaultDatabaseFileName();
  bool create_database_if_not_exists = true;
  // "SQLite" or "PostgreSQL"; empty: by the file name (a postgresql:// URI is a server's).
  std::string database_provider;
  // With a server's database: identify and search for duplicates on the server, without
  // loading the gallery into the station.
  bool identify_on_server = false;
  bool show_features = true;
  bool show_singular_points = true;
  bool show_blocked_orientations = false;
};

struct Settings {
  EngineOptions engine;
  DemoOptions options;
  MainFormSettings main_form;
};

// Shows an error box (text, caption). The front end passes its message box; the command-line
// tool prints; tests record.
using ErrorBox = std::function<void(const std::string& text, const std::string& caption)>;

// Where the settings live: "DactyraDemo.r.settings" beside the program when its folder is
// writable and not a system folder, else in "$XDG_CONFIG_HOME/DactyraDemo/" (default
// ~/.config).
std::string SettingsFilePath();

// Whether loading and saving talk to the engine's global context: loading first takes the
// engine's current options as defaults and gives it the loaded ones afterwards.
enum class EngineLink { kNone, kGlobalContext };

// Resets settings to the defaults and reads the file over them. A missing file leaves the
// defaults without a word; every failure goes to error_box, a failing subtree does not stop
// the others.
void LoadSettings(const std::string& file_name, Settings& settings, const ErrorBox& error_box,
                  EngineLink engine = EngineLink::kGlobalContext);

// Writes the file: a new file beside it, flushed to disk, then renamed over it, so a crash
// never leaves a half-written file. Creates a missing folder. With the engine linked, the
// engine's current options are written instead of settings.engine. False after showing the
// failure in error_box (caption "Saving settings"); the old file then stays.
bool SaveSettings(const std::string& file_name, const Settings& settings, const ErrorBox& error_box,
                  EngineLink engine = EngineLink::kGlobalContext);

}  // namespace dactyra
