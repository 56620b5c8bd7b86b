// The setup helper against the file system and a stand-in for xdg-open on the PATH, which
// writes down the folder it ran in and the argument it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "orvix/orvix.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhenWritten(const fs::path& file) {
  // Started programs are not waited for: give them a moment to write their answer.
  for (int attempt = 0; attempt < 500 && !fs::exists(file); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

void WriteScript(const fs::path& file, const std::string& body) {
  std::ofstream(file) << "#!/bin/sh\n" << body;
  fs::permissions(file, fs::perms::owner_all);
}

class OrvixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvix_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "bin");
    log_ = root_ / "handler.log";
    // The stand-in handler: its folder, then its arguments, one line; exit code on request.
    WriteScript(root_ / "bin" / "xdg-open", "printf '%s|%s\\n' \"$(pwd)\" \"$*\" > \"" +
                                                log_.string() +
                                                "\"\nexit \"${ORVIX_HANDLER_EXIT:-0}\"\n");
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    old_folder_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_folder_);
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("ORVIX_HANDLER_EXIT");
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    fs::remove_all(root_);
  }

  fs::path root_, log_, old_folder_;
  std::string old_path_;
};

TEST_F(OrvixTest, DeleteFileReportsWhetherTheFileIsGone) {
  std::ofstream(root_ / "old.txt") << "x";
  fs::create_directory(root_ / "folder");
  struct Case {
    const char* path;
    int32_t result;
  } cases[] = {{"old.txt", 0}, {"old.txt", 5}, {"missing.txt", 5}, {"folder", 5}, {"", 5}};
  for (const Case& c : cases) EXPECT_EQ(Orvix_DeleteFile(7, 9, c.path), c.result) << c.path;
  EXPECT_FALSE(fs::exists(root_ / "old.txt"));
  EXPECT_TRUE(fs::exists(root_ / "folder"));
  EXPECT_EQ(Orvix_DeleteFile(0, 0, nullptr), 5);
}

TEST_F(OrvixTest, DocumentsGoToTheDefaultHandlerInTheirFolder) {
  fs::create_directories(root_ / "docs");
  std::string deep = root_.string();
  while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
  fs::create_directories(deep);
  const std::string here = root_.string();
  struct Case {
    std::string path, folder, argument;
  } cases[] = {
      {here + "/docs/readme.txt", here + "/docs", here + "/docs/readme.txt"},
      {"docs/readme.txt", here + "/docs", "./readme.txt"},
      {"readme.txt", here, "./readme.txt"},                      // no folder part
      {"/readme.txt", here, "/readme.txt"},                      // only a leading separator
      {"-x.txt", here, "./-x.txt"},                              // never read as an option
      {deep + "/a.txt", here, deep + "/a.txt"},                  // folder too long for the buffer
      {here + "/a b;$(id).txt", here, here + "/a b;$(id).txt"},  // no shell in between
  };
  for (const Case& c : cases) {
    fs::remove(log_);
    EXPECT_EQ(Orvix_Execute(0, 0, c.path.c_str()), 0) << c.path;
    EXPECT_EQ(ReadWhenWritten(log_), c.folder + "|" + c.argument + "\n") << c.path;
  }
}

TEST_F(OrvixTest, RefusedWhenTheHandlerFailsOrIsMissing) {
  setenv("ORVIX_HANDLER_EXIT", "3", 1);  // xdg-open: no program for this kind of file
  EXPECT_EQ(Orvix_Execute(0, 0, "picture.xyz"), -1);
  unsetenv("ORVIX_HANDLER_EXIT");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(Orvix_Execute(0, 0, "picture.xyz"), -1);
  EXPECT_EQ(Orvix_Execute(0, 0, ""), -1);
  EXPECT_EQ(Orvix_Execute(0, 0, nullptr), -1);
}

TEST_F(OrvixTest, ProgramsStartDirectlyInTheirFolder) {
  fs::create_directories(root_ / "tools");
  const fs::path answer = root_ / "program.log";
  WriteScript(root_ / "tools" / "viewer", "pwd > \"" + answer.string() + "\"\n");
  for (const std::string& path :
       {(root_ / "tools" / "viewer").string(), std::string("tools/viewer")}) {
    fs::remove(answer);
    fs::remove(log_);
    EXPECT_EQ(Orvix_Execute(0, 0, path.c_str()), 0) << path;
    EXPECT_EQ(ReadWhenWritten(answer), (root_ / "tools").string() + "\n") << path;
    EXPECT_FALSE(fs::exists(log_)) << "a program is not handed to xdg-open";
  }
}

}  // namespace
