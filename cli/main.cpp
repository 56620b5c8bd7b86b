// dactyra: the command-line front end of the fingerprint toolkit.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/command.h"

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
  std::fprintf(out,
               "\nRun 'dactyra COMMAND --help' for a command's arguments. A resolution is given "
               "as\n--dpi N, also spelt --resolution N, to every command that takes one.\n");
}

// The commands whose first word is `word` ("db": db clear, db create, db info).
std::vector<const Command*> CommandGroup(const std::string& word) {
  std::vector<const Command*> group;
  for (const Command& command : Commands()) {
    if (command.path.size() > 1 && command.path.front() == word) group.push_back(&command);
  }
  return group;
}

void PrintCommandGroup(std::FILE* out, const std::string& word,
                       const std::vector<const Command*>& group) {
  std::fprintf(out, "usage: dactyra %s SUBCOMMAND [ARGS...]\n\nsubcommands:\n", word.c_str());
  for (const Command* command : group) {
    std::fprintf(out, "  %-24s %s\n", command->path[1].c_str(), command->summary.c_str());
  }
  std::fprintf(out, "\nRun 'dactyra %s SUBCOMMAND --help' for a subcommand's arguments.\n",
               word.c_str());
}

// "dactyra db", "dactyra db --help", "dactyra db bogus": the group's subcommands.
int RunCommandGroup(const std::vector<std::string>& args,
                    const std::vector<const Command*>& group) {
  if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
    PrintCommandGroup(stdout, args[0], group);
    return dactyra::cli::kExitSuccess;
  }
  if (args.size() > 1) {
    std::fprintf(stderr, "dactyra: unknown command '%s %s'\n\n", args[0].c_str(), args[1].c_str());
  }
  PrintCommandGroup(stderr, args[0], group);
  return dactyra::cli::kExitUsage;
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
    const std::vector<const Command*> group = CommandGroup(args[0]);
    if (!group.empty()) return RunCommandGroup(args, group);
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
