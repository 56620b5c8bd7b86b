// The dactyra command-line tool: one subcommand per source file, each registering itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dactyra::cli {

// The resolution of images when a command is given none, in dpi: that of the FVC sets and of
// most scanners.
constexpr int32_t kDefaultDpi = 500;

// Exit codes of every subcommand.
enum ExitCode { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

// Thrown by argument parsing: the message goes to stderr with the command's usage, exit 2.
struct UsageError {
  std::string message;
};

struct Command {
  // Words that select the command: {"version"} or {"db", "info"}.
  std::vector<std::string> path;
  // One line for the command list.
  std::string summary;
  // Full help text printed by --help (usage line first).
  std::string help;
  // Receives the arguments after the command's words. Returns an ExitCode.
  std::function<int(const std::vector<std::string>& args)> run;
};

// Adds a command to the tool's table; used through a static CommandRegistration.
void RegisterCommand(Command command);
const std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command) { RegisterCommand(std::move(command)); }
};

// Small argument reader shared by the commands: positional arguments and --name value
// options. Unknown options raise UsageError. An option has one name in the commands' lists
// and may have others on the command line (--resolution for --dpi, see OptionName).
class Arguments {
 public:
  // flags: options without a value (--recursive); valued: options that take one (--dpi).
  Arguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
            const std::vector<std::string>& valued);

  const std::vector<std::string>& Positional() const { return positional_; }
  bool Has(const std::string& name) const;
  // The option as the command line spelt it last ("--resolution" for "--dpi").
  std::string Spelling(const std::string& name) const;
  // The option's value, or fallback when absent.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  // The option's value as a 32-bit integer; UsageError when it is not one.
  int IntValue(const std::string& name, int fallback) const;

 private:
  struct Option {
    std::string name;  // as the commands list it
    std::string value;
    std::string spelling;
  };
  std::vector<std::string> positional_;
  std::vector<Option> options_;
};

// The --profile option (standard or accurate) as the engine's profile constant, fallback when
// it is absent; UsageError for any other word.
int32_t ProfileOption(const Arguments& arguments, int32_t fallback);

// The name the commands list an option under: "--dpi" for "--resolution" (the resolution of
// images has one option in every command, under either name); any other as it is.
std::string OptionName(const std::string& spelling);

// The resolution option (--dpi, also spelt --resolution) as dpi, fallback when it is absent;
// UsageError outside the resolutions extraction accepts (50..5000), which every command
// checks alike.
int32_t CheckedResolution(const Arguments& arguments, int32_t fallback = kDefaultDpi);

}  // namespace dactyra::cli
