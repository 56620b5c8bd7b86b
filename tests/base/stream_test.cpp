#include "base/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/exception.h"

namespace dactyra {
namespace {

std::string Message(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const CException& e) {
    return e.what();
  }
  return "";
}

class StreamFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dactyra_stream_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST(StreamTest, ClosedStreamRefusesEverythingButCloseAndIsOpen) {
  CFileStream stream;
  char byte = 0;
  const std::function<void()> operations[] = {
      [&] { stream.Write("x", 1); },  [&] { stream.Read(&byte, 1); },
      [&] { stream.GetPosition(); },  [&] { stream.Seek(0, kSeekBegin); },
      [&] { stream.Flush(); },        [&] { stream.SetEnd(0); },
      [&] { stream.Truncate(); },     [&] { stream.WriteText("x"); },
      [&] { stream.WriteLine("x"); },
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(Message(operation), "File handle not opened");
  }
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_NO_THROW(stream.Close());
}

TEST(StreamTest, InvalidOriginIsCheckedBeforeTheHandle) {
  CFileStream stream;
  EXPECT_EQ(Message([&] { stream.Seek(0, 3); }), "Invalid seek origin");
}

TEST_F(StreamFile, AccessModeDeniesOperations) {
  CFileStream writer;
  writer.Open(path_, kAccessWrite, kOpenExisting);
  char byte;
  const std::string denied = "File handle opened with access mode that denies the operation";
  EXPECT_EQ(Message([&] { writer.Read(&byte, 1); }), denied);

  CFileStream reader;
  reader.Open(path_, kAccessRead, kOpenExisting);
  EXPECT_EQ(Message([&] { reader.Write("x", 1); }), denied);
  EXPECT_EQ(Message([&] { reader.Flush(); }), denied);
  EXPECT_EQ(Message([&] { reader.Truncate(); }), denied);
  EXPECT_EQ(reader.GetPosition(), 0);
}

TEST_F(StreamFile, WritesSeeksReadsAndCuts) {
  CFileStream stream;
  stream.Open(path_, kAccessReadWrite, kCreateAlways);
  stream.WriteText("first");
  stream.WriteLine(" line");
  EXPECT_EQ(stream.GetPosition(), 12);
  EXPECT_EQ(stream.Seek(-2, kSeekEnd), 10);
  EXPECT_EQ(stream.Seek(1, kSeekCurrent), 11);
  EXPECT_EQ(stream.Seek(0, kSeekBegin), 0);
  char buffer[32] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 12);
  EXPECT_EQ(std::string(buffer, 12), "first line\r\n");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
  stream.SetEnd(5);
  EXPECT_EQ(stream.GetPosition(), 5);
  EXPECT_EQ(stream.Seek(0, kSeekEnd), 5);
  stream.Truncate();
  EXPECT_EQ(stream.Seek(0, kSeekEnd), 0);
  stream.Flush();
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  stream.Close();
}

TEST(StreamTest, OpeningAMissingFileRaises) {
  CFileStream stream;
  EXPECT_EQ(Message([&] { stream.Open("/nonexistent/dir/file", kAccessRead, kOpenExisting); }),
            "Can not open file \"/nonexistent/dir/file\"");
  EXPECT_FALSE(stream.IsOpen());
}

}  // namespace
}  // namespace dactyra
