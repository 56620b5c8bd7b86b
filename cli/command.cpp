#include "command.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dactyra/engine.h"
#include "facade/image_limits.h"

namespace dactyra::cli {

namespace {
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}
}  // namespace

void RegisterCommand(Command command) {
  auto& table = Table();
  table.push_back(std::move(command));
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return a.path < b.path; });
}

const std::vector<Command>& Commands() {
  return Table();
}

Arguments::Arguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                     const std::vector<std::string>& valued) {
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool has_inline_value = false;
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_inline_value = true;
    }
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      if (has_inline_value) throw UsageError{"option " + name + " takes no value"};
      options_.emplace_back(name, "");
    } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
      if (!has_inline_value) {
        if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
        value = args[++i];
      }
      options_.emplace_back(name, value);
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
}

bool Arguments::Has(const std::string& name) const {
  return std::any_of(options_.begin(), options_.end(),
                     [&](const auto& option) { return option.first == name; });
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  // The last occurrence wins, as users expect from repeated options.
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return fallback;
}

int Arguments::IntValue(const std::string& name, int fallback) const {
  if (!Has(name)) return fallback;
  const std::string text = Value(name);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw UsageError{"option " + name + " needs an integer, not \"" + text + "\""};
  }
  return static_cast<int>(value);
}

int32_t ProfileOption(const Arguments& arguments, int32_t fallback) {
  if (!arguments.Has("--profile")) return fallback;
  const std::string profile = arguments.Value("--profile");
  if (profile == "standard") return DACTYRA_PROFILE_STANDARD;
  if (profile == "accurate") return DACTYRA_PROFILE_ACCURATE;
  throw UsageError{"--profile must be standard or accurate"};
}

int32_t CheckedResolution(const Arguments& arguments, const std::string& option, int32_t fallback) {
  const int dpi = arguments.IntValue(option, fallback);
  if (dpi < kMinResolution || dpi > kMaxResolution) {
    throw UsageError{"option " + option + " must lie in " + std::to_string(kMinResolution) + ".." +
                     std::to_string(kMaxResolution) + " dpi"};
  }
  return dpi;
}

}  // namespace dactyra::cli
