#include "filelists/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/exception.h"

namespace dactyra {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch folder of its own for each test.
class FileListFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/dactyra_filelist_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Touch(const std::string& name) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteBytes(Path(name), "");
  }
  std::string dir_;
};

const CFileListEntry kFixtureEntries[] = {
    {"/db/a.tif", 500, "John thumb"},
    {"/db/b.tif", 250, ""},
    {"/db/c.tif", 250, "x"},
    {"/db/d.tif", 250, "x"},
    {"/db/e.tif", 300, "left\tthumb"},
    {"/db/f.tif", 250, "y"},
    {"/db/g.tif", 42, ""},
};

class LoadsFixture : public ::testing::TestWithParam<const char*> {};

// Both files hold the same lines: an entry of each kind, an empty line and a line with an
// empty file name; one has CR LF and no last line end, the other LF and a last line end.
TEST_P(LoadsFixture, WithEveryFieldRule) {
  CFileList list;
  list.Add(CFileListEntry("/old", 1, "old"));
  ASSERT_TRUE(LoadFileList(std::string(DACTYRA_TEST_DATA "/filelists/") + GetParam(), list));
  ASSERT_EQ(list.Count(), static_cast<int32_t>(std::size(kFixtureEntries)));
  for (int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i].file_name, kFixtureEntries[i].file_name) << i;
    EXPECT_EQ(list[i].resolution, kFixtureEntries[i].resolution) << i;
    EXPECT_EQ(list[i].finger_id, kFixtureEntries[i].finger_id) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, LoadsFixture,
                         ::testing::Values("windows_crlf.arcfl", "unix_lf.arcfl"));

TEST_F(FileListFolder, SavedListLoadsBackTheSame) {
  CFileList list;
  for (const CFileListEntry& entry : kFixtureEntries) list.Add(entry);
  list.Add(CFileListEntry("/db/with $(macro)/h.tif", -5, "$(NameNoExt)"));
  ASSERT_TRUE(SaveFileList(Path("list.arcfl"), list));
  CFileList loaded;
  ASSERT_TRUE(LoadFileList(Path("list.arcfl"), loaded));
  ASSERT_EQ(loaded.Count(), list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(loaded[i], list[i]) << i;
}

TEST_F(FileListFolder, TwoEntriesMakeTwoLinesWithOneLineEndBetween) {
  CFileList list;
  list.Add(CFileListEntry("/a.bmp", 500, "1"));
  list.Add(CFileListEntry("/b.bmp", 250, ""));
  ASSERT_TRUE(SaveFileList(Path("two.arcfl"), list));
  EXPECT_EQ(ReadBytes(Path("two.arcfl")), "/a.bmp\t500\t1\r\n/b.bmp\t250\t");
  ASSERT_TRUE(SaveFileList(Path("empty.arcfl"), CFileList()));
  EXPECT_EQ(ReadBytes(Path("empty.arcfl")), "");
}

TEST_F(FileListFolder, LongLinesStayOneEntry) {
  const std::string name = "/" + std::string(5000, 'n') + ".bmp";
  WriteBytes(Path("long.arcfl"), name + "\t500\t" + std::string(3000, 'f') + "\r\n/short.bmp");
  CFileList list;
  ASSERT_TRUE(LoadFileList(Path("long.arcfl"), list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].file_name, name);
  EXPECT_EQ(list[0].finger_id, std::string(3000, 'f'));
  EXPECT_EQ(list[1].file_name, "/short.bmp");
}

TEST_F(FileListFolder, LinesAreBoundedAndTheFirstTooLongOneIsNamed) {
  const std::string limit(kMaxFileListLineBytes, 'n');
  struct Case {
    std::string bytes;
    const char* why;  // null: loads
  } cases[] = {
      {"/" + limit.substr(1) + "\r\n/b.bmp", nullptr},  // the CR of a CR LF is no content
      {"/" + limit.substr(1) + "\n/b.bmp", nullptr},
      {"/a.bmp\n/" + limit, "line 2 is longer than 65536 bytes"},
      {"/a.bmp\r\n\r\n/b.bmp\n/" + limit + "\r\n", "line 4 is longer than 65536 bytes"},
      {std::string(3 * kMaxFileListLineBytes, '\0'), "line 1 is longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("lines.arcfl"), c.bytes);
    CFileList list;
    list.Add(CFileListEntry("/keep.bmp", 250, ""));
    std::string why;
    const bool loaded = LoadFileList(Path("lines.arcfl"), list, &why);
    if (c.why == nullptr) {
      EXPECT_TRUE(loaded) << why;
      EXPECT_EQ(list.Count(), 2);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(list.Count(), 1);
    }
  }
}

TEST_F(FileListFolder, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;
  } refused[] = {
      {"/dev/zero", "it is not a regular file"},
      {Path("pipe"), "it is not a regular file"},  // and opening it does not wait for a writer
      {dir_, "it is a folder"},
      {Path("missing.arcfl"), "No such file or directory"},
  };
  for (const auto& c : refused) {
    CFileList list;
    std::string why;
    EXPECT_FALSE(LoadFileList(c.path, list, &why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
}

TEST_F(FileListFolder, MissingFileLeavesTheListAndEmptyFileEmptiesIt) {
  CFileList list;
  list.Add(CFileListEntry("/keep.bmp", 250, ""));
  EXPECT_FALSE(LoadFileList(Path("missing.arcfl"), list));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(LoadFileList(dir_, list));  // a directory cannot be read as a list
  EXPECT_EQ(list.Count(), 1);
  WriteBytes(Path("empty.arcfl"), "");
  EXPECT_TRUE(LoadFileList(Path("empty.arcfl"), list));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FileListFolder, EntriesTheFormatCannotHoldAreRefusedBeforeWriting) {
  const CFileListEntry refused[] = {
      {"/db/a\tb.bmp", 250, ""},
      {"/db/a\nb.bmp", 250, ""},
      {"/db/a\rb.bmp", 250, ""},
      {"/db/ok.bmp", 250, "two\nlines"},
  };
  WriteBytes(Path("old.arcfl"), "/old.bmp\t250\t");
  for (const CFileListEntry& entry : refused) {
    CFileList list;
    list.Add(CFileListEntry("/db/first.bmp", 250, ""));
    list.Add(entry);
    EXPECT_THROW(SaveFileList(Path("old.arcfl"), list), CException);
    EXPECT_EQ(ReadBytes(Path("old.arcfl")), "/old.bmp\t250\t");
  }
  CFileList list;
  list.Add(refused[0]);
  try {
    SaveFileList(Path("new.arcfl"), list);
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(),
                 "Can not write file name \"/db/a\\tb.bmp\" to a file list: it holds a tab or a "
                 "line break");
  }
  EXPECT_FALSE(fs::exists(Path("new.arcfl")));
}

TEST_F(FileListFolder, SaveToAnUnwritablePlaceFails) {
  EXPECT_FALSE(SaveFileList(Path("no/such/dir/x.arcfl"), CFileList()));
}

TEST(FileListTest, IndexesOutsideTheListRaise) {
  CFileList list;
  list.Add(CFileListEntry("/a", 250, ""));
  EXPECT_THROW(list[1], CException);
  EXPECT_THROW(list[-1], CException);
  EXPECT_THROW(list.Insert(2, CFileListEntry()), CException);
  EXPECT_THROW(list.Remove(1), CException);
  list.Insert(0, CFileListEntry("/b", 250, ""));
  list.Append(list);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[2].file_name, "/b");
  list.Remove(0);
  EXPECT_EQ(list[0].file_name, "/a");
}

TEST_F(FileListFolder, DirectoryTreeIsAddedFilesFirstInNameOrder) {
  for (const char* name :
       {"b.bmp", "a.TIF", "c.txt", "sub2/z.bmp", "sub1/y.BMP", "sub1/x.png", "sub1/deep/w.tif"}) {
    Touch(name);
  }
  CFileList list;
  list.Add(CFileListEntry("/before.bmp", 250, ""));
  EXPECT_EQ(AddDirectory(list, dir_, "*.bmp;*.tif", 500, "$(Subdir(-1))-$(NameNoExt)"), 5);
  ASSERT_EQ(list.Count(), 6);
  const std::string base = fs::path(dir_).filename();
  const std::pair<std::string, std::string> expected[] = {
      {"a.TIF", base + "-a"},        {"b.bmp", base + "-b"},   {"sub1/y.BMP", "sub1-y"},
      {"sub1/deep/w.tif", "deep-w"}, {"sub2/z.bmp", "sub2-z"},
  };
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list[i + 1].file_name, Path(expected[i].first));
    EXPECT_EQ(list[i + 1].finger_id, expected[i].second);
    EXPECT_EQ(list[i + 1].resolution, 500);
  }
  CFileList flat;
  EXPECT_EQ(AddDirectory(flat, dir_ + "/", "*.bmp;*.tif", 500, "", false), 2);
  EXPECT_EQ(flat[0].file_name, Path("a.TIF"));
}

TEST_F(FileListFolder, LinkedDirectoriesAreFollowedOnce) {
  Touch("real/a.bmp");
  fs::create_directory_symlink(dir_, Path("real/loop"));
  fs::create_directory_symlink(Path("real"), Path("alias"));
  CFileList list;
  EXPECT_EQ(AddDirectory(list, dir_, "*.bmp", 250, ""), 1);
  EXPECT_EQ(list[0].file_name, Path("alias/a.bmp"));
}

TEST_F(FileListFolder, EmptyOrMissingTreeAddsNothing) {
  CFileList list;
  EXPECT_EQ(AddDirectory(list, dir_, "*.bmp", 250, ""), 0);
  EXPECT_EQ(AddDirectory(list, Path("missing"), "*.bmp", 250, ""), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FileListFolder, FingerIdErrorLeavesTheListAsItWas) {
  Touch("a.bmp");
  Touch("b.bmp");
  CFileList list;
  EXPECT_THROW(AddDirectory(list, dir_, "*.bmp", 250, "$(Date)"), CException);
  EXPECT_EQ(list.Count(), 0);
}

TEST(FileListTest, FilterNamesTheListExtension) {
  EXPECT_EQ(GetFileListFilter(true, false), "File lists (*.arcfl)|*.arcfl");
  EXPECT_EQ(GetFileListFilter(false, true), "File lists|*.arcfl|All files|*.*");
}

TEST(FileListTest, FvcSetGivesTenFingers) {
  const std::string directory = DACTYRA_SHARED_DATA "/fvc2002/DB1_B";
  if (!fs::exists(directory)) GTEST_SKIP() << "no " << directory;
  CFileList list;
  ASSERT_EQ(AddDirectory(list, directory, "*.bmp;*.tif", 500, "$(Left(NameNoExt, 3))"), 80);
  std::set<std::string> fingers;
  for (int32_t i = 0; i < list.Count(); ++i) fingers.insert(list[i].finger_id);
  EXPECT_EQ(fingers, (std::set<std::string>{"101", "102", "103", "104", "105", "106", "107", "108",
                                            "109", "110"}));
}

}  // namespace
}  // namespace dactyra
