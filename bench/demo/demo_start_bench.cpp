// The desktop program's start and its database open, measured through the real main window
// (offscreen): the time until an operator can work with an empty database, and, with a large
// database, how long the open takes, how long the window's events wait meanwhile (the longest
// gap between ticks of a 10 ms timer) and how soon Stop ends the open.
//
//   demo_start_bench [--records N]      (N defaults to 100,000)
#include <stdlib.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_commands.h"
#include "app/settings.h"
#include "bench/database/record_sets.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "demo/arc_demo_app.h"
#include "demo/main_form.h"
#include "ui/bars.h"

namespace dactyra {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Run {
  double ready_ms = 0;        // from the form's construction to the mode entered, idle
  double longest_gap_ms = 0;  // the longest wait of the window's events during the open
  double stop_ms = -1;        // from Stop to idle (when stopped)
  std::string records;        // the status bar's first part at the end
};

// Shows the main form on the settings until it is ready, then closes it; with stop, Stop is
// pressed as soon as the open runs.
Run RunForm(const std::string& settings_file, bool stop) {
  Run run;
  const Clock::time_point start = Clock::now();
  auto form = std::make_unique<CMainForm>(settings_file);
  Clock::time_point last_tick = Clock::now();
  Clock::time_point stop_time;
  bool stopped = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    run.longest_gap_ms = std::max(
        run.longest_gap_ms, std::chrono::duration<double, std::milli>(now - last_tick).count());
    last_tick = now;
    CMainForm& f = *form;
    if (stop && !stopped && f.Work().Busy()) {
      stopped = true;
      stop_time = now;
      f.RunCommand(kCmdStop);
    }
    if (f.HasHandle() && !f.Work().Busy() && f.Work().Mode() != kModeNone) {
      if (run.ready_ms == 0) run.ready_ms = MillisecondsSince(start);
      if (stopped && run.stop_ms < 0) run.stop_ms = MillisecondsSince(stop_time);
      run.records = f.StatusBar().GetPartText(0);
      f.RunCommand(kCmdExit);
    }
  });
  ticker.start(10);
  last_tick = Clock::now();
  form->ShowModal();
  return run;
}

int Main(int argc, char** argv) {
  int records = 100000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--records") records = std::atoi(argv[i + 1]);
  }
  std::string folder = (std::filesystem::temp_directory_path() / "dactyra-start-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const Clock::time_point process_start = Clock::now();
  CArcDemoApp application(argc, argv);
  const double application_ms = MillisecondsSince(process_start);

  const auto settings_for = [&](const std::string& name, int count) {
    const std::string database = folder + "/" + name + ".db";
    bench::WriteDatabase(database, bench::ComposedRecords(), count);
    Settings settings;
    settings.main_form.database_file_name = database;
    const std::string file = folder + "/" + name + ".r.settings";
    SaveSettings(
        file, settings, [](const std::string&, const std::string&) {}, EngineLink::kNone);
    return file;
  };
  const std::string empty = settings_for("empty", 0);
  const std::string large = settings_for("large", records);

  RunForm(empty, false);  // the first window pays for fonts and styles once
  const Run first = RunForm(empty, false);
  const Run opened = RunForm(large, false);
  const Run stopped = RunForm(large, true);
  std::printf("application object (Qt, engine, scanner manager): %.0f ms\n", application_ms);
  std::printf("empty database: ready after %.0f ms (longest event wait %.0f ms)\n", first.ready_ms,
              first.longest_gap_ms);
  std::printf("%d records: ready after %.0f ms, longest event wait %.0f ms; %s\n", records,
              opened.ready_ms, opened.longest_gap_ms, opened.records.c_str());
  std::printf("%d records, Stop pressed while the open runs: idle %.0f ms later; %s\n", records,
              stopped.stop_ms, stopped.records.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace dactyra

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return dactyra::Main(argc, argv);
}
