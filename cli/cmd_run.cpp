// dactyra run, identify, enroll: the demo's work on the console. The database is opened as
// the demo opens it at start-up, the mode entered, and the images or the file list processed
// as the demo processes a selection: one image at once, several as a file-list run ending
// with its statistics.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings.h"
#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/database_option.h"
#include "cli/engine_session.h"
#include "dactyra/engine.h"
#include "database/connection_string.h"
#include "database/fingerprint_database.h"
#include "facade/engine_facade.h"
#include "filelists/finger_id.h"
#include "templates/features_conversion.h"

namespace dactyra::cli {
namespace {

ArcDemoMode ModeFromArgument(const std::string& text) {
  if (text == "enrollment") return kModeEnrollment;
  if (text == "enrollment-with-generalization") return kModeEnrollmentWithGen;
  if (text == "verification") return kModeVerification;
  if (text == "identification") return kModeIdentification;
  throw UsageError{"unknown mode \"" + text +
                   "\" (enrollment, enrollment-with-generalization, verification or "
                   "identification)"};
}

bool IsFileList(const std::string& path) {
  std::string extension = GetExt(path);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == kFileListExtension;
}

struct RunRequest {
  ArcDemoMode mode = kModeEnrollment;
  std::vector<std::string> inputs;
  std::string database;
  std::string settings_file;
  AnswerPolicy policy = AnswerPolicy::kStop;
  int resolution = 0;     // 0: the default
  std::string finger_id;  // empty: the settings'
  bool minutiae_only = false;
  int32_t profile = -1;  // -1: the settings'
  bool on_server = false;
};

// Whether the selection is a file list; UsageError for a list mixed with images or a list in
// a mode that does not run lists.
bool CheckSelection(const RunRequest& request) {
  if (request.inputs.empty()) throw UsageError{"no image or file list given"};
  const bool file_list = request.inputs.size() == 1 && IsFileList(request.inputs.front());
  for (const auto& input : request.inputs) {
    if (IsFileList(input) && !file_list) {
      throw UsageError{"a file list is given alone, without images"};
    }
  }
  if (file_list && request.mode != kModeEnrollment && request.mode != kModeIdentification) {
    throw UsageError{"file lists run in modes enrollment and identification"};
  }
  return file_list;
}

// The settings file named with --settings, else the demo's own; false when a named one is
// missing or does not read (the reasons printed).
bool LoadRunSettings(const RunRequest& request, Settings& settings) {
  const std::string settings_file =
      request.settings_file.empty() ? SettingsFilePath() : request.settings_file;
  if (!request.settings_file.empty() && !std::filesystem::exists(request.settings_file)) {
    std::fprintf(stderr, "dactyra: settings file \"%s\" not found\n",
                 EscapeControlCharacters(request.settings_file).c_str());
    return false;
  }
  bool settings_failed = false;
  LoadSettings(settings_file, settings,
               [&settings_failed](const std::string& text, const std::string& caption) {
                 std::fprintf(stderr, "%s: %s\n", caption.c_str(),
                              EscapeControlCharacters(text, true).c_str());
                 settings_failed = true;
               });
  return !settings_failed || request.settings_file.empty();
}

// The options of the command line over the settings: profile, minutiae-only matching, the
// resolution and finger ID of images given directly, the mode and the database.
void ApplyRunOptions(const RunRequest& request, Settings& settings) {
  if (request.profile >= 0) {
    settings.engine.matching_profile = request.profile;
    EngineCheck(EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, request.profile, nullptr));
  }
  // After the settings' engine options, which would switch the features back on. Imported
  // standard records carry no G (255), which the walk in order of G reaches only from a
  // probe without G: the whole store is walked instead.
  if (request.minutiae_only) {
    templates::UseMinutiaeOnlyMatching(nullptr);
    settings.options.identification.use_g = false;
  }
  // Images given directly take --dpi, else the resolution of a settings file named
  // with --settings, else the tool's default: never the demo's own settings of the machine.
  if (request.resolution > 0) {
    settings.options.images_from_file.resolution = request.resolution;
  } else if (request.settings_file.empty()) {
    settings.options.images_from_file.resolution = kDefaultDpi;
  }
  if (!request.finger_id.empty()) settings.options.images_from_file.finger_id = request.finger_id;
  settings.main_form.mode = request.mode;
  if (!request.database.empty()) {
    // --db names its own kind: a URI is a server's, anything else a file.
    settings.main_form.database_file_name = request.database;
    settings.main_form.database_provider.clear();
  }
}

// Only enrollment writes the database: the other modes never create one.
bool WritesDatabase(ArcDemoMode mode) {
  return mode == kModeEnrollment || mode == kModeEnrollmentWithGen;
}

// The database to open: a server's connection string, or the file --db names (from the
// current folder) or the settings name. False when a mode that does not write names a file
// that is not there (DatabaseFileExists says so).
bool FindRunDatabase(const RunRequest& request, Settings& settings, std::string& database_path) {
  const bool server = DatabaseProviderOf(settings.main_form.database_provider,
                                         settings.main_form.database_file_name) ==
                      CFingerprintDatabase::kPostgreSqlProvider;
  if (request.on_server && !server) {
    throw UsageError{"--on-server needs a PostgreSQL database (--db postgresql://...)"};
  }
  if (request.on_server) settings.main_form.identify_on_server = true;
  database_path = request.database.empty() || server
                      ? ResolveDataSource(settings.main_form)
                      : MakeAbsolutePath(CurrentDirectory(), request.database);
  const bool writes = WritesDatabase(request.mode);
  if (!writes) settings.main_form.create_database_if_not_exists = false;
  return writes || server || database_path.empty() || DatabaseFileExists(database_path);
}

// The exit code of a processed selection: a failure when nothing started, a single image
// failed, a question stopped the run, no image of a run got through, or an enrollment stored
// nothing.
int SelectionExitCode(const RunRequest& request, const CMainWindow& work,
                      const CConsoleWindow& window, bool started, bool single_failed, bool stored) {
  if (!started || single_failed || window.StoppedByPolicy()) return kExitFailure;
  // A file-list run in which no image got through (none loaded, every one rejected or
  // failed) has nothing to show for itself.
  const FileListStatistics& statistics = work.Statistics();
  if (work.Selection().Count() > 1 &&
      statistics.processed - statistics.rejected - statistics.failed <= 0) {
    std::fprintf(stderr, "dactyra: no image of the selection could be processed\n");
    return kExitFailure;
  }
  // An enrollment is there to store: one that stored nothing (every image refused for its
  // minutiae, a set that could not be fused) failed, unless the user declined at a question.
  if (WritesDatabase(request.mode) && !stored && window.Declined() == 0) {
    std::fprintf(stderr, "dactyra: no record was stored\n");
    return kExitFailure;
  }
  return kExitSuccess;
}

int Run(const RunRequest& request) {
  const bool file_list = CheckSelection(request);
  EngineSession engine;
  EngineCheck(engine.Status());
  Settings settings;
  if (!LoadRunSettings(request, settings)) return kExitFailure;
  ApplyRunOptions(request, settings);
  std::string database_path;
  if (!FindRunDatabase(request, settings, database_path)) return kExitFailure;

  CConsoleWindow window(request.policy);
  CMainWindow work(window, settings);
  window.Attach(&work);
  work.OpenDatabaseAtStartup(database_path);
  window.RunUntilIdle();
  if (!work.Database().IsConnected()) {
    std::fprintf(stderr, "dactyra: the database \"%s\" is not open; nothing was processed\n",
                 EscapeControlCharacters(ConnectionStringWithoutPassword(database_path)).c_str());
    return kExitFailure;
  }

  const int32_t errors_before = window.ErrorBoxes();
  const int32_t records_before = work.Database().GetRecordCount();
  bool started = true;
  if (file_list) {
    started = work.OpenFileListFile(request.inputs.front());
  } else {
    // Busy once the image or the run has started; a refused selection starts nothing.
    work.OpenImageFiles(request.inputs);
    started = work.Busy();
  }
  window.RunUntilIdle();
  // A selection of one entry runs without a task: its failures show only as boxes.
  const bool single_failed = work.Selection().Count() == 1 && window.ErrorBoxes() != errors_before;
  const bool stored = work.Database().GetRecordCount() > records_before;
  work.CloseDatabase();
  window.RunUntilIdle();
  return SelectionExitCode(request, work, window, started, single_failed, stored);
}

void ReadCommon(const Arguments& arguments, RunRequest& request) {
  if (arguments.Has("--db") && arguments.Value("--db").empty()) {
    throw UsageError{"option --db needs a file name"};
  }
  request.database = arguments.Value("--db");
  request.settings_file = arguments.Value("--settings");
  if (arguments.Has("--yes") && arguments.Has("--no")) {
    throw UsageError{"--yes and --no exclude each other"};
  }
  if (arguments.Has("--yes")) request.policy = AnswerPolicy::kYes;
  if (arguments.Has("--no")) request.policy = AnswerPolicy::kNo;
  request.minutiae_only = arguments.Has("--minutiae-only");
  request.profile = ProfileOption(arguments, -1);
  request.on_server = arguments.Has("--on-server");
  if (arguments.Has("--dpi")) request.resolution = CheckedResolution(arguments);
  if (arguments.Has("--finger-id")) {
    request.finger_id = arguments.Value("--finger-id");
    try {
      ValidateFingerId(request.finger_id, kFileContext);
    } catch (const CException& error) {
      throw UsageError{std::string("Error processing finger id:\n") + error.what()};
    }
  }
  request.inputs = arguments.Positional();
}

const std::vector<std::string> kFlags = {"--yes", "--no", "--minutiae-only", "--on-server"};
const std::vector<std::string> kValued = {"--db",   "--settings",  "--dpi",
                                          "--mode", "--finger-id", "--profile"};

int RunCommand(const std::vector<std::string>& args) {
  Arguments arguments(args, kFlags, kValued);
  RunRequest request;
  if (!arguments.Has("--mode")) throw UsageError{"--mode is required"};
  request.mode = ModeFromArgument(arguments.Value("--mode"));
  ReadCommon(arguments, request);
  return Run(request);
}

int IdentifyCommand(const std::vector<std::string>& args) {
  Arguments arguments(args, kFlags, kValued);
  if (arguments.Has("--mode")) throw UsageError{"identify takes no --mode"};
  RunRequest request;
  request.mode = kModeIdentification;
  ReadCommon(arguments, request);
  for (const std::string& input : request.inputs) {
    if (IsFileList(input)) throw UsageError{"identify takes images, not a file list"};
  }
  return Run(request);
}

int EnrollCommand(const std::vector<std::string>& args) {
  Arguments arguments(args, kFlags, kValued);
  if (arguments.Has("--mode")) throw UsageError{"enroll takes no --mode"};
  RunRequest request;
  request.mode = kModeEnrollment;
  ReadCommon(arguments, request);
  return Run(request);
}

const char kCommonHelp[] =
    "  --db FILE|URI      the database file (default: the one the settings name,\n"
    "                     DactyraDemo.db beside the program unless changed), or a\n"
    "                     PostgreSQL server's postgresql:// URI; only enrollment creates a\n"
    "                     missing one (a server's missing table)\n"
    "  --on-server        with a PostgreSQL server: identify (and search for duplicates)\n"
    "                     on the server, without loading its records; needs the\n"
    "                     extension dactyra there (CREATE EXTENSION dactyra; a table made\n"
    "                     by hand after it: SELECT dactyra_prepare_table())\n"
    "  --settings FILE    the settings file (default: the demo's own)\n"
    "  --dpi DPI          resolution of images given directly, 50..5000 (default 500, or\n"
    "                     the resolution of the file --settings names); also spelt\n"
    "                     --resolution\n"
    "  --finger-id TEXT   finger ID or finger-ID template of images given directly (default:\n"
    "                     the settings', \"$(NameNoExt)\"), for example '$(Left(NameNoExt, 3))'\n"
    "                     for files named finger_impression.png\n"
    "  --yes | --no       answer questions (duplicates found) Yes or No; without either,\n"
    "                     the first question stops the run\n"
    "  --profile P        matching profile, standard or accurate (default: the settings',\n"
    "                     standard unless changed); records enrolled under one profile\n"
    "                     match under the other\n"
    "  --minutiae-only    match on minutiae alone: curvature, orientations and G off, as\n"
    "                     for standard records, and the store walked without regard to G\n"
    "                     (for an image against standard records in the database)\n"
    "\n"
    "Wherever an image is accepted (given directly or as a file-list entry), a features\n"
    "record of the engine's own or a standard minutiae record (ISO/IEC 19794-2:2005 or\n"
    "ANSI/INCITS 378-2004, told by its \"FMR\" identifier; its first finger view) is\n"
    "accepted too: it skips extraction (its extraction time is not counted) and a\n"
    "standard record switches matching to minutiae alone for the rest of the run. A\n"
    "standard record that does not read is refused with the field at fault.\n"
    "\n"
    "The main log goes to stdout, the results list rows too; progress (on a terminal),\n"
    "message boxes and their answers go to stderr. Exit status 1 when nothing could be\n"
    "processed, a single image failed, a question stopped the run, or an enrollment stored\n"
    "no record (unless a question answered No declined them).\n";

const CommandRegistration kRun{
    {{"run"},
     "run the demo's work on images or a file list in one mode",
     std::string("usage: dactyra run --mode MODE [options] FILELIST|IMAGES...\n\n"
                 "Opens the database, enters the mode and processes the selection as the "
                 "demo does:\none image at once, several images or a file list (.") +
         kFileListExtension +
         ") as a file-list run\nending with its statistics.\n\n"
         "  --mode MODE        enrollment, enrollment-with-generalization, verification or\n"
         "                     identification\n" +
         kCommonHelp,
     RunCommand}};

// Several images run one after another, as the demo's File > Open runs a selection.
const char kSeveralImagesHelp[] =
    "One image is processed at once; several run one after another as a file list would,\n"
    "ending with its statistics.\n\n";

const CommandRegistration kIdentify{{{"identify"},
                                     "identify images against the database",
                                     std::string("usage: dactyra identify IMAGE... [options]\n\n") +
                                         kSeveralImagesHelp + kCommonHelp,
                                     IdentifyCommand}};

const CommandRegistration kEnroll{
    {{"enroll"},
     "enroll images or a file list into the database",
     std::string("usage: dactyra enroll IMAGE...|FILELIST [options]\n\n") + kSeveralImagesHelp +
         kCommonHelp,
     EnrollCommand}};

}  // namespace
}  // namespace dactyra::cli
