#include "base/program_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/settings.h"

namespace dactyra {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(ProgramPathsTest, ProgramDirectoryHoldsThisTest) {
  const std::string directory = ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory[0], '/');
  EXPECT_EQ(access((directory + "/settings_test").c_str(), X_OK), 0) << directory;
}

TEST(ProgramPathsTest, UserFoldersFollowXdgWithHomeDefaults) {
  const ScopedEnv home("HOME", "/home/tester");
  {
    const ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(UserProgramFolder(UserFolderKind::kConfig), "/xdg/config/DactyraDemo");
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(UserProgramFolder(UserFolderKind::kConfig), "/home/tester/.config/DactyraDemo");
  }
  const ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(UserProgramFolder(UserFolderKind::kData), "/home/tester/.local/share/DactyraDemo");
}

// Root can write to /usr/bin, so writability alone would drop an installed program's files
// among the system's programs. The folder test must match whole path parts: /usr2 and
// /binaries are somebody's own folders.
TEST(ProgramPathsTest, SystemFoldersAreTheSystemPrefixesAndAllBelowThem) {
  const struct {
    const char* directory;
    bool system;
  } cases[] = {
      {"/usr", true},
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/usr/games", true},
      {"/bin", true},
      {"/sbin", true},
      {"/usr2/bin", false},
      {"/binaries", false},
      {"/sbin-old", false},
      {"/opt/dactyra/bin", false},
      {"/home/op/DactyraDemo", false},
      {"/home/op/usr/bin", false},
      {"", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSystemDirectory(c.directory), c.system) << '"' << c.directory << '"';
  }
}

TEST(ProgramPathsTest, SettingsLieBesideAWritableProgram) {
  const std::string directory = ProgramDirectory();
  const std::string expected = IsDirectoryWritable(directory) && !IsSystemDirectory(directory)
                                   ? directory
                                   : UserProgramFolder(UserFolderKind::kConfig);
  EXPECT_EQ(SettingsFilePath(), expected + "/DactyraDemo.r.settings");
}

}  // namespace
}  // namespace dactyra
