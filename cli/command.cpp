#include "cli/command.h"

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
  // Printed whole, on its own or after a usage error: it ends its last line.
  if (command.help.empty() || command.help.back() != '\n') command.help += '\n';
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
    std::string spelling = arg;
    std::string value;
    bool has_inline_value = false;
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      spelling = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_inline_value = true;
    }
    const std::string name = OptionName(spelling);
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      if (has_inline_value) throw UsageError{"option " + spelling + " takes no value"};
      options_.push_back({name, "", spelling});
    } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
      if (!has_inline_value) {
        if (i + 1 >= args.size()) throw UsageError{"option " + spelling + " needs a value"};
        value = args[++i];
      }
      options_.push_back({name, value, spelling});
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
}

std::string OptionName(const std::string& spelling) {
  return spelling == "--resolution" ? "--dpi" : spelling;
}

bool Arguments::Has(const std::string& name) const {
  return std::any_of(options_.begin(), options_.end(),
                     [&](const Option& option) { return option.name == name; });
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
  // The last occurrence wins, as users expect from repeated options.
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return fallback;
}

std::string Arguments::Spelling(const std::string& name) const {
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->name == name) return it->spelling;
  }
  return name;
}

int Arguments::IntValue(const std::string& name, int fallback) const {
  if (!Has(name)) return fallback;
  const std::string text = Value(name);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw UsageError{"option " + Spelling(name) + " needs an integer, not \"" + text + "\""};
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

int32_t CheckedResolution(const Arguments& arguments, int32_t fallback) {
  const int dpi = arguments.IntValue("--dpi", fallback);
  if (dpi < kMinResolution || dpi > kMaxResolution) {
    throw UsageError{"option " + arguments.Spelling("--dpi") + " must lie in " +
                     std::to_string(kMinResolution) + ".." + std::to_string(kMaxResolution) +
                     " dpi"};
  }
  return dpi;
}

}  // namespace dactyra::cli
