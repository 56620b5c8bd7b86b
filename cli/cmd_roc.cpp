// dactyra roc: the demo's ROC calculation over a database's records on the console: its
// log and report on stdout and, on request, the curve as a CSV file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/roc_curve.h"
#include "app/roc_thread.h"
#include "app/settings.h"
#include "cmd_match_common.h"
#include "command.h"
#include "console_window.h"
#include "database/default_database_file.h"
#include "ui/exception.h"
#include "ui/paths.h"

namespace dactyra::cli {
namespace {

// The console window, with the ROC window's place taken by the curve it would draw.
class RocConsoleWindow : public CConsoleWindow {
 public:
  RocConsoleWindow() : CConsoleWindow(AnswerPolicy::kStop) {}
  void ShowRocWindow(const std::vector<RocPair>& pairs) override {
    shown_ = true;
    curve_ = BuildRocCurve(pairs);
  }
  bool Shown() const { return shown_; }
  const std::vector<RocPoint>& Curve() const { return curve_; }

 private:
  bool shown_ = false;
  std::vector<RocPoint> curve_;
};

bool WriteCurve(const std::string& path, const std::vector<RocPoint>& curve) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file, "threshold,FAR,FRR\n");
  for (const RocPoint& point : curve) {
    std::fprintf(file, "%d,%.6f,%.6f\n", point.threshold, point.far, point.frr);
  }
  return std::fclose(file) == 0;
}

std::string ExistingDatabase(const Arguments& arguments) {
  const std::string path = arguments.Value("--db", DefaultDatabaseFile());
  if (path.empty()) throw UsageError{"option --db needs a file name"};
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) throw CException("Database file not found: " + path);
  return path;
}

int RunRoc(const std::vector<std::string>& args) {
  const Arguments arguments(args, {}, {"--db", "--roc-mode", "--csv"});
  if (!arguments.Positional().empty()) {
    throw UsageError{"unexpected argument " + arguments.Positional().front()};
  }
  RocCalculationMode mode = kRocFull;
  if (arguments.Has("--roc-mode")) {
    try {
      mode = RocCalculationModeFromText(arguments.Value("--roc-mode"));
    } catch (const CException&) {
      throw UsageError{"--roc-mode must be Minimal, Half or Full"};
    }
  }
  if (arguments.Has("--csv") && arguments.Value("--csv").empty()) {
    throw UsageError{"option --csv needs a file name"};
  }
  const std::string path = ExistingDatabase(arguments);

  EngineSession session;
  if (session.Status() < 0) {
    PrintEngineError("Can not initialize the engine", session.Status());
    return kExitFailure;
  }
  // The demo's own defaults: the engine options are those `dactyra evaluate` uses too.
  Settings settings;
  RocConsoleWindow window;
  CMainWindow work(window, settings);
  window.Attach(&work);
  work.OpenDatabaseAtStartup(MakeAbsolutePath(CurrentDirectory(), path));
  window.RunUntilIdle();
  if (!work.Database().IsConnected()) {
    std::fprintf(stderr, "dactyra: the database \"%s\" is not open\n", path.c_str());
    return kExitFailure;
  }
  const int32_t records = work.Database().GetRecordCount();
  CalculateRoc(work, mode);
  window.RunUntilIdle();
  work.CloseDatabase();
  window.RunUntilIdle();
  std::fflush(stdout);

  // Only one record or none gives no pair, and no window opens; otherwise no window means
  // the calculation failed.
  if (!window.Shown() && records > 1) return kExitFailure;
  if (arguments.Has("--csv") && !WriteCurve(arguments.Value("--csv"), window.Curve())) {
    std::fprintf(stderr, "Can not write file \"%s\"\n", arguments.Value("--csv").c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}

const CommandRegistration kRoc{
    {{"roc"},
     "ROC calculation over the database's records",
     "usage: dactyra roc [--db FILE] [--roc-mode Minimal|Half|Full] [--csv FILE]\n\n"
     "Matches the records of the database (--db, else the default database) against each\n"
     "other in pairs, genuine when both carry the same finger ID: every genuine pair, and the\n"
     "impostor pairs the mode selects (Minimal: first records of two fingers; Half: pairs\n"
     "with a finger's first record; Full, the default: all). Prints the report with the\n"
     "pair counts, matching time and speed, the equal error rate and the false rejection\n"
     "rates at false acceptance rates of 1, 0.1 and 0.01 %. --csv writes the curve: one line\n"
     "per threshold with the false acceptance and false rejection rates in percent.\n",
     RunRoc}};

}  // namespace
}  // namespace dactyra::cli
