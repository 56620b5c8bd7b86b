/*
 * Checks that a log passes its text to a view and to a file alike, while keeping the half-written
 * line to itself until it is ended. The fixture opens a temporary file and attaches a recording
 * view, so each test can compare both with the current line. The other tests cover a log with
 * neither output and the console view, which is written to directly. The last one writes from
 * several threads at once.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dactyra {
namespace {

// A log view that keeps its lines the way an edit control does: the last line is the one
// being written and is always there.
class RecordingOutput : public ILogOutput {
 public:
  void Clear() override { lines = {""}; }
  // Ends the open line and starts an empty one, so the list is never empty and its last element
  // can be written to.
  void PutLine(const std::string& text) override {
    lines.back() += text;
    lines.push_back("");
  }
  void PutText(const std::string& text) override { lines.back() += text; }
  std::vector<std::string> lines{""};
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkstemp writes the final name over the X
    // characters. Its descriptor is closed at once, as the log opens the path itself.
    char name[] = "/tmp/dactyra_log_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    log_.File().Open(path_, kAccessWrite, kCreateAlways);
    log_.SetControl(&output_);
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string FileText() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path_;
  RecordingOutput output_;
  CGUILog log_;
};

TEST_F(LogTest, TextThenLineMakeOneLine) {
  log_.WriteText("first");
  EXPECT_EQ(log_.GetCurrentLine(), "first");
  log_.WriteLine(" and %d more", 2);
  EXPECT_EQ(log_.GetCurrentLine(), "");
  EXPECT_EQ(output_.lines, (std::vector<std::string>{"first and 2 more", ""}));
  // The file ends its lines with a carriage return and a line feed; the view gets the text without
  // them.
  EXPECT_EQ(FileText(), "first and 2 more\r\n");
}

TEST_F(LogTest, EndLineOnEmptyLogAddsAnEmptyLine) {
  log_.EndLine();
  EXPECT_EQ(output_.lines, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(FileText(), "\r\n");
}

TEST_F(LogTest, ClearLogEmptiesViewFileAndHalfWrittenLine) {
  log_.WriteLine(std::string("100% done"));
  log_.WriteFormat("%s", "half");
  log_.ClearLog();
  EXPECT_EQ(log_.GetCurrentLine(), "");
  EXPECT_EQ(output_.lines, (std::vector<std::string>{""}));
  EXPECT_EQ(FileText(), "");
  // Writing goes on at the start of the cut file.
  log_.WriteLine(std::string("again"));
  EXPECT_EQ(FileText(), "again\r\n");
}

TEST(ConsoleLogOutput, ShowsControlCharactersAsEscapes) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  CConsoleLogOutput output(stream);
  output.PutText("Loading image: /db/\x1b[2J");
  output.PutLine(".bmp\tok\r");
  std::rewind(stream);
  char text[128] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, stream);
  std::fclose(stream);
  // The escape character becomes the four characters \x1b and the carriage return \x0d, while the
  // tab passes unchanged. The final line feed comes from PutLine.
  EXPECT_EQ(std::string(text, length), "Loading image: /db/\\x1b[2J.bmp\tok\\x0d\n");
}

TEST(LogWithoutOutputs, KeepsOnlyTheCurrentLine) {
  CGUILog log;
  log.WriteText("a");
  log.WriteFormat("%d", 1);
  EXPECT_EQ(log.GetCurrentLine(), "a1");
  log.EndLine();
  log.ClearLog();
  EXPECT_EQ(log.GetCurrentLine(), "");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) log_.WriteLine("thread %d line %d", t, i);
    });
  }
  for (auto& writer : writers) writer.join();
  // Lines are split at the line feed, so each keeps its carriage return.
  std::istringstream file(FileText());
  std::string line;
  std::vector<int> next(kThreads, 0);
  int count = 0;
  while (std::getline(file, line)) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d\r", &t, &i), 2) << line;
    ASSERT_EQ(line.back(), '\r');
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // Threads may alternate in any way, but the lines of one thread have to stay in order, without
    // gaps or repeats.
    EXPECT_EQ(i, next[t]++);
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  // 800 lines and the empty one still open.
  EXPECT_EQ(output_.lines.size(), static_cast<size_t>(kThreads * kLines + 1));
}

}  // namespace
}  // namespace dactyra
