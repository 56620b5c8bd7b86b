#include "base/paths.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>

#include "base/exception.h"

namespace dactyra {
namespace {

namespace fs = std::filesystem;
namespace win = windows_paths;

void ExpectInvalid(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "Invalid char in path");
  }
}

TEST(LinuxPathsTest, Decomposition) {
  const std::string path = "/db/fvc/101_2.tif";
  EXPECT_EQ(GetDir(path), "/db/fvc");
  EXPECT_EQ(GetFileName(path), "101_2.tif");
  EXPECT_EQ(GetExt(path), "tif");
  EXPECT_EQ(GetNameNoExt(path), "101_2");
  EXPECT_EQ(GetPathNoExt(path), "/db/fvc/101_2");
  EXPECT_EQ(GetDrive(path), "");
  EXPECT_EQ(GetDirChain(path), "db/fvc/101_2.tif");
  EXPECT_EQ(SubDir(path, 0), "db/fvc");
  EXPECT_EQ(SubDir(path, 1), "db");
  EXPECT_EQ(SubDir(path, 2), "fvc");
  EXPECT_EQ(SubDir(path, -1), "fvc");
  EXPECT_EQ(SubDir(path, 3), "");
  EXPECT_EQ(SubDir(path, INT32_MIN), "");
  EXPECT_EQ(SplitDirs(path), (std::vector<std::string>{"db", "fvc", "101_2.tif"}));
  EXPECT_EQ(ChangeExt(path, ".bmp."), "/db/fvc/101_2.bmp");
  EXPECT_EQ(ChangeExt(path, ""), "/db/fvc/101_2");
  EXPECT_EQ(GetExt("/db.x2/file"), "");
  EXPECT_EQ(GetDir("/x.tif"), "/");
  EXPECT_EQ(SubDir("/x.tif", 1), "");
}

TEST(LinuxPathsTest, BackslashAndUtf8AreOrdinary) {
  EXPECT_EQ(GetFileName("/db/a\\b.tif"), "a\\b.tif");
  EXPECT_EQ(GetNameNoExt("/данные/отпечаток 1.tif"), "отпечаток 1");
  EXPECT_EQ(NormalizePath("//db///x .tif"), "/db/x .tif");
  ExpectInvalid([] { NormalizePath("/db/a\tb"); });
  ExpectInvalid([] { GetDir(std::string("/db/\x7f")); });
  ExpectInvalid([] { CheckPathChars("a/b"); });
}

TEST(LinuxPathsTest, MakeAbsolutePath) {
  EXPECT_EQ(MakeAbsolutePath("/a/b", "../c/d.txt"), "/a/c/d.txt");
  EXPECT_EQ(MakeAbsolutePath("/a/b/", "./d.txt"), "/a/b/d.txt");
  EXPECT_EQ(MakeAbsolutePath("/a", "../../d.txt"), "/d.txt");
  EXPECT_EQ(MakeAbsolutePath("/a/b", "/x/y.txt"), "/x/y.txt");
  EXPECT_EQ(MakeAbsolutePath("y.txt"), IncludeTrailingSeparator(CurrentDirectory()) + "y.txt");
  EXPECT_EQ(IncludeTrailingBackslash("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingBackslash("/a/"), "/a/");
  EXPECT_EQ(IncludeTrailingBackslash(""), "");
}

TEST(WindowsPathsTest, Normalize) {
  EXPECT_EQ(win::NormalizePath("c: / db /x .tif"), "C:\\db\\x .tif");
  EXPECT_EQ(win::NormalizePath("\\\\?\\UNC\\server name\\share\\f"), "\\\\Server Name\\share\\f");
  EXPECT_EQ(win::NormalizePath("\\\\?\\c:\\a"), "C:\\a");
  EXPECT_TRUE(win::IsUncPath("//srv/x"));
  EXPECT_FALSE(win::IsUncPath("C:\\x"));
  for (const char* bad : {"C:\\a:b", "C:\\a\"b", "C:\\a|b", "C:\\a<b", "C:\\\xc3\xa9", "a\x01"}) {
    ExpectInvalid([&] { win::NormalizePath(bad); });
  }
}

TEST(WindowsPathsTest, Decomposition) {
  const std::string path = "C:\\db\\fvc\\101_2.tif";
  EXPECT_EQ(win::GetDrive(path), "C");
  EXPECT_EQ(win::GetDir(path), "C:\\db\\fvc");
  EXPECT_EQ(win::GetFileName(path), "101_2.tif");
  EXPECT_EQ(win::GetExt(path), "tif");
  EXPECT_EQ(win::GetNameNoExt(path), "101_2");
  EXPECT_EQ(win::GetPathNoExt(path), "C:\\db\\fvc\\101_2");
  EXPECT_EQ(win::GetDirChain(path), "db\\fvc\\101_2.tif");
  EXPECT_EQ(win::SubDir(path, 0), "db\\fvc");
  EXPECT_EQ(win::SubDir(path, 1), "db");
  EXPECT_EQ(win::SubDir(path, 2), "fvc");
  EXPECT_EQ(win::SubDir(path, -1), "fvc");
  EXPECT_EQ(win::SubDir(path, 3), "");
  EXPECT_EQ(win::SplitDirs(path), (std::vector<std::string>{"db", "fvc", "101_2.tif"}));
  EXPECT_EQ(win::ChangeExt(path, "bmp"), "C:\\db\\fvc\\101_2.bmp");
  EXPECT_EQ(win::GetExt("C:\\db.x2\\file"), "");
  EXPECT_EQ(win::GetDrive("\\\\srv\\share\\x.tif"), "Srv");
  EXPECT_EQ(win::GetDir("\\\\srv"), "\\\\Srv");
  EXPECT_EQ(win::GetDrive("db\\x.tif"), "");
  EXPECT_EQ(win::GetDir("x.tif"), "x.tif");
}

TEST(WindowsPathsTest, MakeAbsolutePath) {
  EXPECT_EQ(win::MakeAbsolutePath("C:\\a\\b", "..\\c\\d.txt"), "C:\\a\\c\\d.txt");
  EXPECT_EQ(win::MakeAbsolutePath("C:\\a\\b", "D:\\x.txt"), "D:\\x.txt");
  EXPECT_EQ(win::MakeAbsolutePath("\\\\srv\\s", ".\\x.txt"), "\\\\Srv\\s\\x.txt");
  EXPECT_EQ(win::IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
}

TEST(MasksTest, MatchAndFilters) {
  EXPECT_TRUE(MatchesMasks("*.bmp;*.tif", "A.TIF"));
  EXPECT_FALSE(MatchesMasks("*.*", "a.bmp"));
  EXPECT_FALSE(MatchesMasks("*.bmp", "bmp"));
  EXPECT_TRUE(MatchesMasks("*.bmp; *.png", "x.PNG"));
  EXPECT_EQ(MaskExt("*.bmp;*.tif", 1), "tif");
  EXPECT_EQ(MaskExt("*.bmp;*.tif", 2), "");
  EXPECT_EQ(FilterEntry("Bitmaps", "*.bmp", true), "Bitmaps (*.bmp)|*.bmp");
  EXPECT_EQ(FilterEntry("Bitmaps", "*.bmp", false), "Bitmaps|*.bmp");
  EXPECT_EQ(AllFilesEntry(true), "All files (*.*)|*.*");
  EXPECT_EQ(AppendFilter("", "a|*.a"), "a|*.a");
  EXPECT_EQ(AppendFilter("a|*.a", "b|*.b"), "a|*.a|b|*.b");
}

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("dactyra_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "b" / "deep.tif");  // a directory that looks like a file
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "c");
    Touch(root_ / "notes.txt");
    Touch(root_ / "c" / "z.TIF");
    Touch(root_ / "a" / "y.bmp");
    fs::create_directory_symlink(root_, root_ / "b" / "loop");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }
  fs::path root_;
};

TEST_F(FileSearchTest, FindFileByMasks) {
  const std::string dir = root_.string();
  EXPECT_EQ(FindFileByMasks(dir, "*.tif;*.bmp", false), "");
  EXPECT_EQ(FindFileByMasks(dir, "*.tif;*.bmp", true), dir + "/a/y.bmp");
  EXPECT_EQ(FindFileByMasks(dir + "/", "*.tif", true), dir + "/c/z.TIF");
  EXPECT_EQ(FindFileByMasks(dir, "*.txt", false), dir + "/notes.txt");
  EXPECT_EQ(FindFileByMasks(dir + "/missing", "*.txt", true), "");
}

TEST_F(FileSearchTest, HasFiles) {
  const std::string dir = root_.string();
  EXPECT_TRUE(HasFiles(dir + "/*.*"));
  EXPECT_TRUE(HasFiles(dir + "/*.txt"));
  EXPECT_FALSE(HasFiles(dir + "/b/*.tif"));  // only a directory matches
  EXPECT_FALSE(HasFiles(dir + "/missing/*"));
}

}  // namespace
}  // namespace dactyra
