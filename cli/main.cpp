// dactyra: the command-line front end of the fingerprint toolkit.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/text.h"
#include "command.h"

namespace {

using dactyra::cli::Command;
using dactyra::cli::Commands;

void PrintCommandList(std::FILE* out) {
  std::fprintf(out, "usage: dactyra COMMAND [ARGS...]\n\ncommands:\n");
  for (const Command& command : Commands()) {
    std::string words;
    for (const auto& word : command.path) words += (words.empty() ? "" : " ") + word;
    std::fprintf(out, "  %-24s %s\n", words.c_str(), command.summary.c_str());
  }
  std::fprintf(out, "\nRun 'dactyra COMMAND --help' for a command's arguments.\n");
}

// The command whose words are the longest prefix of args; nullptr when none fits.
const Command* FindCommand(const std::vector<std::string>& args, size_t& words) {
  const Command* best = nullptr;
  words = 0;
  for (const Command& command : Commands()) {
    if (command.path.size() > args.size() || command.path.size() <= words) continue;
    bool fits = true;
    for (size_t i = 0; i < command.path.size(); ++i) fits = fits && command.path[i] == args[i];
    if (fits) {
      best = &command;
      words = command.path.size();
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Number text is always in the C locale, whatever the user's environment says.
  std::setlocale(LC_ALL, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintCommandList(args.empty() ? stderr : stdout);
    return args.empty() ? dactyra::cli::kExitUsage : dactyra::cli::kExitSuccess;
  }
  size_t words = 0;
  const Command* command = FindCommand(args, words);
  if (command == nullptr) {
    std::fprintf(stderr, "dactyra: unknown command '%s'\n\n",
                 dactyra::EscapeControlCharacters(args[0]).c_str());
    PrintCommandList(stderr);
    return dactyra::cli::kExitUsage;
  }
  std::vector<std::string> rest(args.begin() + static_cast<long>(words), args.end());
  for (const auto& arg : rest) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(command->help.c_str(), stdout);
      return dactyra::cli::kExitSuccess;
    }
  }
  try {
    return command->run(rest);
  } catch (const dactyra::cli::UsageError& error) {
    std::fprintf(stderr, "dactyra: %s\n\n%s",
                 dactyra::EscapeControlCharacters(error.message, true).c_str(),
                 command->help.c_str());
    return dactyra::cli::kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dactyra: %s\n",
                 dactyra::EscapeControlCharacters(error.what(), true).c_str());
    return dactyra::cli::kExitFailure;
  }
}
