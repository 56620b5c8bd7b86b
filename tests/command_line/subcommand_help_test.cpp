// Commands of two words ("db info") are reached through their first word, which lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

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

}  // namespace
}  // namespace dactyra
