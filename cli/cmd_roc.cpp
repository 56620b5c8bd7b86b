// dactyra roc: the ROC calculation over a database's records, its report on stdout and,
// on request, the curve as a CSV file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/roc_calculation.h"
#include "app/roc_curve.h"
#include "app/roc_report.h"
#include "cmd_match_common.h"
#include "command.h"
#include "database/default_database_file.h"
#include "database/fingerprint_database.h"
#include "ui/exception.h"
#include "ui/log.h"
#include "ui/mates.h"

namespace dactyra::cli {
namespace {

using Clock = std::chrono::steady_clock;

uint32_t MillisecondsSince(Clock::time_point start) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The task progress of the main log panel, on stderr when it is a terminal: the stage, then
// "Time elapsed: ...; remaining: ..." over the pairs matched.
class ConsoleProgress : public IRocProgress {
 public:
  ConsoleProgress() : shown_(::isatty(STDERR_FILENO) != 0) {}
  ~ConsoleProgress() override { Show(""); }

  void Stage(const std::string& text) override {
    stage_start_ = Clock::now();
    total_ = 0;
    Show(text);
  }
  void Total(int64_t pairs) override {
    total_ = pairs;
    stage_start_ = Clock::now();
    Show("");
  }
  bool Progress(int64_t matched) override {
    if (total_ == 0) {
      Show("");
      return true;
    }
    const uint32_t elapsed = MillisecondsSince(stage_start_);
    std::string label = "Time elapsed: " + FormatMilliseconds(elapsed, 2);
    if (matched != 0) {
      const double whole = std::round(static_cast<double>(elapsed) / matched * total_);
      label += "; remaining: " + FormatMilliseconds(static_cast<uint32_t>(whole) - elapsed, 2);
    }
    Show(label);
    return true;
  }

 private:
  void Show(const std::string& label) {
    if (!shown_ || (label.empty() && last_length_ == 0)) return;
    // Overwrites the previous label in place.
    std::fprintf(stderr, "\r%-*s\r%s", static_cast<int>(last_length_), "", label.c_str());
    if (label.empty()) std::fprintf(stderr, "\r");
    std::fflush(stderr);
    last_length_ = label.size();
  }

  bool shown_;
  size_t last_length_ = 0;
  int64_t total_ = 0;
  Clock::time_point stage_start_ = Clock::now();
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
  CFingerprintDatabase database;
  database.Open(CFingerprintDatabase::kProvider, path, "", "", nullptr);

  CConsoleLogOutput output(stdout);
  CGUILog log;
  log.SetControl(&output);
  // The main window's wording: the command's line, completed by the task's start, then the
  // task's end and its report.
  log.WriteFormat("ROC: %s", RocCalculationModeName(mode).c_str());
  log.WriteText(". ");
  log.WriteLine("ROC calculation started...");
  const auto start = Clock::now();
  CRocCalculation roc(database, mode);
  {
    ConsoleProgress progress;
    roc.Run(progress);
  }
  const uint32_t elapsed = MillisecondsSince(start);
  log.WriteText(roc.Failed() ? "ROC calculation failed" : "ROC calculation complete");
  const bool has_curve = WriteRocReport(log, roc, elapsed);
  if (!log.GetCurrentLine().empty()) log.EndLine();
  log.SetControl(nullptr);
  std::fflush(stdout);
  database.Close();

  if (roc.Failed()) return kExitFailure;
  if (arguments.Has("--csv")) {
    const std::vector<RocPoint> curve =
        has_curve ? BuildRocCurve(roc.Pairs()) : std::vector<RocPoint>();
    if (!WriteCurve(arguments.Value("--csv"), curve)) {
      std::fprintf(stderr, "Can not write file \"%s\"\n", arguments.Value("--csv").c_str());
      return kExitFailure;
    }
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
