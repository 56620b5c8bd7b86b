// Commands of two words ("db info") are reached through their first word, which lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace dactyra {
namespace {

struct GroupCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool on_stdout;  // the list goes to stdout (asked for) or stderr (a usage error)
  std::vector<std::string> listed;
  std::string error;  // a line before the list, on stderr
};

class SubcommandList : public testing::TestWithParam<GroupCase> {};

TEST_P(SubcommandList, NamesEverySubcommand) {
  const GroupCase& c = GetParam();
  const test::ToolRun run = test::RunTool(c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  const std::string& list = c.on_stdout ? run.out : run.err;
  EXPECT_EQ(list.find("usage: dactyra " + c.args[0] + " SUBCOMMAND"), list.find("usage:")) << list;
  for (const std::string& subcommand : c.listed) {
    EXPECT_NE(list.find("\n  " + subcommand + " "), std::string::npos) << subcommand << list;
  }
  EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, SubcommandList,
    testing::Values(GroupCase{"DbHelp", {"db", "--help"}, 0, true, {"info", "clear", "create"}, ""},
                    GroupCase{"FilelistHelp", {"filelist", "-h"}, 0, true, {"make", "show"}, ""},
                    GroupCase{"DbAlone", {"db"}, 2, false, {"info", "clear", "create"}, ""},
                    GroupCase{"UnknownSubcommand",
                              {"filelist", "bogus"},
                              2,
                              false,
                              {"make", "show"},
                              "unknown command 'filelist bogus'"}),
    [](const testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

// Every command's help, asked for or shown after a usage error, ends its last line, so that
// the shell's prompt does not follow on the same line.
TEST(CommandHelp, EndsWithALineEndForEveryCommand) {
  const test::ToolRun list = test::RunTool({"--help"});
  ASSERT_EQ(list.status, 0);
  std::vector<std::vector<std::string>> commands;
  size_t at = list.out.find("commands:\n");
  ASSERT_NE(at, std::string::npos);
  for (at = list.out.find('\n', at) + 1; list.out.compare(at, 2, "  ") == 0;
       at = list.out.find('\n', at) + 1) {
    // "  db info                  record count, ..." : the words fill the first 24 columns.
    std::vector<std::string> words;
    const std::string column = list.out.substr(at + 2, 24);
    for (size_t start = 0, end; start < column.size() && column[start] != ' '; start = end + 1) {
      end = column.find(' ', start);
      words.push_back(column.substr(start, end - start));
      if (end == std::string::npos) break;
    }
    commands.push_back(words);
  }
  ASSERT_GT(commands.size(), 20u);
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> asked = command;
    asked.push_back("--help");
    const test::ToolRun help = test::RunTool(asked);
    EXPECT_EQ(help.status, 0) << command.front();
    EXPECT_TRUE(!help.out.empty() && help.out.back() == '\n') << command.front() << " " << help.out;
    std::vector<std::string> wrong = command;
    wrong.push_back("--no-such-option");
    const test::ToolRun refused = test::RunTool(wrong);
    EXPECT_EQ(refused.status, 2) << command.front();
    EXPECT_TRUE(!refused.err.empty() && refused.err.back() == '\n')
        << command.front() << " " << refused.err;
  }
}

}  // namespace
}  // namespace dactyra
