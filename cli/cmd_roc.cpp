// dactyra roc: the demo's ROC calculation over a database's records on the console: its
// log and report on stdout and, on request, the curve as a CSV file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/roc_thread.h"
#include "app/settings.h"
#include "base/exception.h"
#include "base/output_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "cli/cmd_match_common.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "database/connection_string.h"
#include "database/fingerprint_database.h"
#include "pictures/roc_picture_file.h"
#include "roc/roc_curve.h"

namespace dactyra::cli {
namespace {

// The console window, with the ROC window's place taken by the curve it would draw.
class RocConsoleWindow : public CConsoleWindow {
 public:
  RocConsoleWindow() : CConsoleWindow(AnswerPolicy::kStop) {}
  void ShowRocWindow(const RocScores& scores) override {
    shown_ = true;
    curve_ = BuildRocCurve(scores);
  }
  bool Shown() const { return shown_; }
  const std::vector<RocPoint>& Curve() const { return curve_; }

 private:
  bool shown_ = false;
  std::vector<RocPoint> curve_;
};

bool WriteCurve(const std::string& path, const std::vector<RocPoint>& curve) {
  COutputFile file(path);
  if (!file.IsOpen()) return false;
  std::fprintf(file.Get(), "threshold,FAR,FRR\n");
  for (const RocPoint& point : curve) {
    std::fprintf(file.Get(), "%d,%.6f,%.6f\n", point.threshold, point.far, point.frr);
  }
  return file.Close();
}

// The database must exist: a ROC over a database created on the spot would say nothing.
void RequireFile(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) throw CException("Database file not found: " + path);
}

struct RocRequest {
  // -1: the settings'.
  int32_t profile = -1;
  // Empty: the settings' database.
  std::string database;
  bool has_mode = false;
  RocCalculationMode mode = kRocFull;
  // Empty: no curve file, no picture.
  std::string csv_file;
  std::string plot_file;
  QSize picture_size{kRocPictureWidth, kRocPictureHeight};
};

RocRequest ReadRocRequest(const Arguments& arguments) {
  RocRequest request;
  request.profile = ProfileOption(arguments, -1);
  if (!arguments.Positional().empty()) {
    throw UsageError{"unexpected argument " + arguments.Positional().front()};
  }
  if (arguments.Has("--db") && arguments.Value("--db").empty()) {
    throw UsageError{"option --db needs a file name"};
  }
  request.database = arguments.Value("--db");
  if (arguments.Has("--csv") && arguments.Value("--csv").empty()) {
    throw UsageError{"option --csv needs a file name"};
  }
  request.csv_file = arguments.Value("--csv");
  if (arguments.Has("--plot") &&
      PictureFormatFromName(arguments.Value("--plot")) == PictureFormat::kUnknown) {
    throw UsageError{"option --plot needs a file name ending in .png or .svg"};
  }
  request.plot_file = arguments.Value("--plot");
  if (arguments.Has("--size") && !arguments.Has("--plot")) {
    throw UsageError{"option --size goes with --plot"};
  }
  if (arguments.Has("--size")) {
    try {
      request.picture_size = PictureSizeFromText(arguments.Value("--size"));
    } catch (const CException& error) {
      throw UsageError{error.Message()};
    }
  }
  if (arguments.Has("--roc-mode")) {
    try {
      request.mode = RocCalculationModeFromText(arguments.Value("--roc-mode"));
      request.has_mode = true;
    } catch (const CException&) {
      throw UsageError{"--roc-mode must be Minimal, Half or Full"};
    }
  }
  return request;
}

// As the demo starts: its settings (engine options, ROC mode, database file) first, then
// the command line's profile and database. The pairs are matched here: a server's records
// are loaded, never left there, and no database is created.
void LoadRocSettings(RocRequest& request, Settings& settings) {
  LoadSettings(SettingsFilePath(), settings,
               [](const std::string& text, const std::string& caption) {
                 std::fprintf(stderr, "%s: %s\n", caption.c_str(),
                              EscapeControlCharacters(text, true).c_str());
               });
  if (!request.has_mode) request.mode = settings.options.roc_calculation.mode;
  if (request.profile >= 0) {
    settings.engine.matching_profile = request.profile;
    EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, request.profile, nullptr);
  }
  if (!request.database.empty()) {
    settings.main_form.database_file_name = request.database;
    settings.main_form.database_provider.clear();
  }
  settings.main_form.identify_on_server = false;
  settings.main_form.create_database_if_not_exists = false;
}

// A server's connection string, or the database file (--db from the current folder, else the
// settings'), which must exist.
std::string RocDataSource(const RocRequest& request, const Settings& settings) {
  const bool server = DatabaseProviderOf(settings.main_form.database_provider,
                                         settings.main_form.database_file_name) ==
                      CFingerprintDatabase::kPostgreSqlProvider;
  const std::string path = !request.database.empty() && !server
                               ? MakeAbsolutePath(CurrentDirectory(), request.database)
                               : ResolveDataSource(settings.main_form);
  if (path.empty()) throw UsageError{"the settings name no database file; give --db"};
  if (!server) RequireFile(path);
  return path;
}

// Opens the database as the demo does at start-up and runs the calculation as its task;
// false when the database could not be opened or the calculation failed.
bool CalculateOnConsole(RocConsoleWindow& window, CMainWindow& work, const std::string& path,
                        RocCalculationMode mode) {
  work.OpenDatabaseAtStartup(path);
  window.RunUntilIdle();
  if (!work.Database().IsConnected()) {
    std::fprintf(stderr, "dactyra: the database \"%s\" is not open\n",
                 EscapeControlCharacters(ConnectionStringWithoutPassword(path)).c_str());
    return false;
  }
  const int32_t records = work.Database().GetRecordCount();
  CalculateRoc(work, mode);
  window.RunUntilIdle();
  work.CloseDatabase();
  window.RunUntilIdle();
  std::fflush(stdout);
  // Only one record or none gives no pair, and no window opens; otherwise no window means
  // the calculation failed.
  return window.Shown() || records <= 1;
}

int RunRoc(const std::vector<std::string>& args) {
  const Arguments arguments(args, {},
                            {"--db", "--roc-mode", "--profile", "--csv", "--plot", "--size"});
  RocRequest request = ReadRocRequest(arguments);
  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  Settings settings;
  LoadRocSettings(request, settings);
  const std::string path = RocDataSource(request, settings);

  RocConsoleWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  if (!CalculateOnConsole(window, work, path, request.mode)) return kExitFailure;
  if (!request.csv_file.empty() && !WriteCurve(request.csv_file, window.Curve())) {
    std::fprintf(stderr, "Can not write file \"%s\"\n",
                 EscapeControlCharacters(request.csv_file).c_str());
    return kExitFailure;
  }
  if (!request.plot_file.empty()) {
    OffscreenPainting painting;
    WriteRocPicture(request.plot_file, window.Curve(), request.picture_size);
  }
  return kExitSuccess;
}

const CommandRegistration kRoc{
    {{"roc"},
     "ROC calculation over the database's records",
     "usage: dactyra roc [--db FILE|URI] [--roc-mode Minimal|Half|Full] [--profile P]\n"
     "                  [--csv FILE] [--plot FILE.png|FILE.svg [--size WIDTHxHEIGHT]]\n\n"
     "Runs the demo's ROC calculation on the database (--db, a database file or a\n"
     "PostgreSQL server's postgresql:// URI whose records are loaded, else the one the\n"
     "demo's settings name): its records are matched against each other in pairs, genuine\n"
     "when both carry the same finger ID. Every genuine pair is matched, and the impostor\n"
     "pairs the mode selects (Minimal: first records of two fingers; Half: pairs with a\n"
     "finger's first record; Full: all; default: the settings' mode, Full unless changed).\n"
     "Prints the demo's log of the task: the pair counts, matching time and speed, the\n"
     "equal error rate and the false rejection rates at false acceptance rates of 1, 0.1\n"
     "and 0.01 %. --profile matches with the standard or the accurate profile (default:\n"
     "the settings', standard unless changed). --csv writes the curve: one line per\n"
     "threshold with the false acceptance and false rejection rates in percent. --plot\n"
     "draws the curve as the ROC window shows it, as a PNG or SVG picture of 500x400\n"
     "pixels or of --size; it needs no display.\n",
     RunRoc}};

}  // namespace
}  // namespace dactyra::cli
