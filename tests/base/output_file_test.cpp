#include "base/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace dactyra {
namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dactyra_output_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    std::remove((folder_ + "/written.txt").c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_;
};

// A write that did not reach the file shows only at the close: that is where the scores and
// curve files of the tool learn it.
TEST_F(OutputFileTest, CloseTellsWhetherTheTextReachedTheFile) {
  struct Case {
    const char* reason;
    std::string path;
    bool opens;
    bool closes;
  };
  const Case cases[] = {
      {"a new file in a writable folder", folder_ + "/written.txt", true, true},
      {"/dev/full opens but has no room for the text", "/dev/full", true, false},
      {"a folder that does not exist", folder_ + "/missing/written.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    COutputFile file(c.path);
    ASSERT_EQ(file.IsOpen(), c.opens);
    if (file.IsOpen()) std::fputs("G 101_1 101_2 77\n", file.Get());
    EXPECT_EQ(file.Close(), c.closes);
    EXPECT_FALSE(file.IsOpen()) << "closed once, whatever the outcome";
    EXPECT_FALSE(file.Close()) << "a second close has no file";
  }
  std::ifstream written(folder_ + "/written.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "G 101_1 101_2 77\n");
}

}  // namespace
}  // namespace dactyra
