// dactyra version, dactyra modes: what application and engine this is and the modes it offers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/application_version.h"
#include "cli/command.h"
#include "cli/engine_session.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"

namespace dactyra::cli {
namespace {

int RunVersion(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {});
  if (!arguments.Positional().empty()) throw UsageError{"version takes no arguments"};
  EngineSession engine;
  EngineCheck(engine.Status());
  // The application's line as the demo's log and About box show it.
  std::printf("%s    Version %s\n", kApplicationName, kApplicationVersionText);
  std::printf("%s\n%s\n", EngineVersionText().c_str(), EngineNoticeText().c_str());
  return kExitSuccess;
}

int RunModes(const std::vector<std::string>& args) {
  Arguments arguments(args, {}, {});
  if (!arguments.Positional().empty()) throw UsageError{"modes takes no arguments"};
  EngineSession engine;
  EngineCheck(engine.Status());
  const int32_t count = EngineCheck(EngineGetParameter(DACTYRA_PARAM_MODE_IDS, nullptr, nullptr));
  std::vector<int32_t> ids(static_cast<size_t>(count));
  EngineCheck(EngineGetParameter(DACTYRA_PARAM_MODE_IDS, ids.data(), nullptr));
  std::vector<std::string> names(static_cast<size_t>(count), std::string(64, '\0'));
  std::vector<char*> pointers;
  for (auto& name : names) pointers.push_back(name.data());
  EngineCheck(EngineGetParameter(DACTYRA_PARAM_MODE_NAMES, pointers.data(), nullptr));
  const int32_t current = GetEngineInt(DACTYRA_PARAM_MODE);
  std::printf("%8s  %s\n", "id", "name");
  for (int32_t i = 0; i < count; ++i) {
    std::printf("%8d  %s%s\n", ids[static_cast<size_t>(i)], names[static_cast<size_t>(i)].c_str(),
                ids[static_cast<size_t>(i)] == current ? "  (default)" : "");
  }
  return kExitSuccess;
}

const CommandRegistration kVersion{{{"version"},
                                    "print the application's and the engine's version",
                                    "usage: dactyra version\n\n"
                                    "Prints the application's name and version, the engine's\n"
                                    "name and version, then the engine's notice.\n",
                                    RunVersion}};

const CommandRegistration kModes{{{"modes"},
                                  "list the engine's modes (scanner profiles)",
                                  "usage: dactyra modes\n\n"
                                  "Lists the id and name of every mode; --mode options take "
                                  "the id.\n",
                                  RunModes}};

}  // namespace
}  // namespace dactyra::cli
