#include "filelists/finger_id.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"

namespace dactyra {
namespace {

struct Expansion {
  const char* text;
  const char* input;
  FingerIdContext context;
  PathFlavour flavour;
  const char* expected;
};

constexpr auto kFile = kFileContext;
constexpr auto kScanner = kScannerContext;
constexpr auto kLinux = PathFlavour::kLinux;
constexpr auto kWindows = PathFlavour::kWindows;

class Expands : public ::testing::TestWithParam<Expansion> {};

TEST_P(Expands, ToTheExpectedText) {
  const Expansion& c = GetParam();
  EXPECT_EQ(EvaluateFingerId(c.text, c.input, c.context, c.flavour), c.expected)
      << c.text << " with " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    FingerId, Expands,
    ::testing::Values(
        // File functions on Linux paths.
        Expansion{"$(NameNoExt)", "/db/fvc/101_2.tif", kFile, kLinux, "101_2"},
        Expansion{"$(Name)", "/db/fvc/101_2.tif", kFile, kLinux, "101_2.tif"},
        Expansion{"$(Ext)", "/db/fvc/101_2.tif", kFile, kLinux, "tif"},
        Expansion{"$(Dir)", "/db/fvc/101_2.tif", kFile, kLinux, "/db/fvc"},
        Expansion{"$(Path)", "/db/fvc/101_2.tif", kFile, kLinux, "/db/fvc/101_2.tif"},
        Expansion{"$(PathNoExt)", "/db/fvc/101_2.tif", kFile, kLinux, "/db/fvc/101_2"},
        Expansion{"[$(Drive)]", "/db/fvc/101_2.tif", kFile, kLinux, "[]"},
        Expansion{"$(Subdir(1))", "/db/fvc/101_2.tif", kFile, kLinux, "db"},
        Expansion{"$(Subdir(-1))", "/db/fvc/101_2.tif", kFile, kLinux, "fvc"},
        Expansion{"$(Subdir(3))", "/db/fvc/101_2.tif", kFile, kLinux, ""},
        Expansion{"$(Left(NameNoExt, 3))", "/data/DB1_B/101_1.tif", kFile, kLinux, "101"},
        // The same functions on Windows paths.
        Expansion{"$(Drive)", "C:\\db\\fvc\\101_2.tif", kFile, kWindows, "C"},
        Expansion{"$(Dir)", "C:\\db\\fvc\\101_2.tif", kFile, kWindows, "C:\\db\\fvc"},
        Expansion{"$(PathNoExt)", "C:\\db\\fvc\\101_2.tif", kFile, kWindows, "C:\\db\\fvc\\101_2"},
        Expansion{"$(Subdir(0))", "C:\\db\\fvc\\101_2.tif", kFile, kWindows, "db\\fvc"},
        Expansion{"$(Subdir(2))", "C:\\db\\fvc\\101_2.tif", kFile, kWindows, "fvc"},
        Expansion{"$(Subdir(0))", "C:\\x.bmp", kFile, kWindows, ""},
        // Text functions.
        Expansion{"$(Right(NameNoExt,-1))", "C:\\db\\101_2.bmp", kFile, kWindows, "101_"},
        Expansion{"$(Number(NameNoExt, -1))", "C:\\db\\101_2.bmp", kFile, kWindows, "2"},
        Expansion{"$(NoNumber(NameNoExt,1))", "C:\\db\\101_2.bmp", kFile, kWindows, "_2"},
        Expansion{"$(Center(NameNoExt, -1, 1))", "C:\\db\\101_2.bmp", kFile, kWindows, "2"},
        Expansion{"$(Center(NameNoExt, 4, -1))", "C:\\db\\101_2.bmp", kFile, kWindows, "1012"},
        Expansion{"$(Center(NameNoExt, 0, 2))", "/x/101_2.bmp", kFile, kLinux, "101_2"},
        Expansion{"$(Center(NameNoExt, 9, 2))", "/x/101_2.bmp", kFile, kLinux, ""},
        Expansion{"$(Center(NameNoExt, -9, 2))", "/x/101_2.bmp", kFile, kLinux, "10"},
        Expansion{"$(Left(NameNoExt, 99))", "/x/101_2.bmp", kFile, kLinux, "101_2"},
        Expansion{"$(Left(NameNoExt, -2))", "/x/101_2.bmp", kFile, kLinux, "1_2"},
        Expansion{"$(Left(NameNoExt, -2147483648))", "/x/101_2.bmp", kFile, kLinux, ""},
        Expansion{"$(Right(NameNoExt, 0))", "/x/101_2.bmp", kFile, kLinux, ""},
        Expansion{"$(Right(NameNoExt, 2))", "/x/101_2.bmp", kFile, kLinux, "_2"},
        Expansion{"$(Number(NameNoExt, 3))", "/x/101_2.bmp", kFile, kLinux, ""},
        Expansion{"$(Number(NameNoExt, 0))", "/x/101_2.bmp", kFile, kLinux, ""},
        Expansion{"$(NoNumber(NameNoExt, -3))", "/x/101_2.bmp", kFile, kLinux, "101_2"},
        Expansion{"$(Left(Right(NameNoExt, 4), 2))", "/x/101_2.bmp", kFile, kLinux, "01"},
        // Typed text and its "$" and "/" rules.
        Expansion{"Finger $(NameNoExt)", "/x/7.bmp", kFile, kLinux, "Finger 7"},
        Expansion{"a$$b", "", kFile, kLinux, "a$b"}, Expansion{"a/b", "", kFile, kLinux, "a\\b"},
        Expansion{"a//b", "", kFile, kLinux, "a/b"}, Expansion{"a\\/b", "", kFile, kLinux, "a\\b"},
        Expansion{"plain text", "", kFile, kLinux, "plain text"},
        // Function results are not subject to the typed-text rules.
        Expansion{"$(Dir)/", "/db/x.bmp", kFile, kLinux, "/db\\"},
        // Lookup ignores case; brackets may be doubled; a space may precede a call's bracket.
        Expansion{"$(name)", "/db/x.bmp", kFile, kLinux, "x.bmp"},
        Expansion{"$((Name))", "/db/x.bmp", kFile, kLinux, "x.bmp"},
        Expansion{"$(Left (Name, 2))", "/db/x.bmp", kFile, kLinux, "x."},
        // Scanner context.
        Expansion{"$(Name)", "Scanner X\\17", kScanner, kLinux, "Scanner X"},
        Expansion{"$(ID)", "Scanner X\\17", kScanner, kLinux, "17"},
        Expansion{"$(FullName)", "Scanner X\\17", kScanner, kLinux, "Scanner X\\17"},
        Expansion{"[$(ID)]", "Ethentica", kScanner, kLinux, "[]"}));

struct Failure {
  const char* text;
  FingerIdContext context;
  const char* message;
};

class Fails : public ::testing::TestWithParam<Failure> {};

TEST_P(Fails, WithItsMessage) {
  const Failure& c = GetParam();
  try {
    const std::string result = EvaluateFingerId(c.text, "/db/101_2.bmp", c.context);
    ADD_FAILURE() << c.text << " gave " << result;
  } catch (const CException& e) {
    EXPECT_STREQ(e.what(), c.message) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FingerId, Fails,
    ::testing::Values(
        Failure{"$(Date)", kFile, "Unknown function \"Date\""},
        Failure{"$(Path)", kScanner, "Unknown function \"Path\""},
        Failure{"$ (Name)", kFile, "Unexpected space after macro"},
        Failure{"$(Name", kFile, "Opening bracket without closing bracket after macro"},
        Failure{"$Name", kFile, "Unexpected char 'N' after macro"},
        Failure{"a$", kFile, "Brackets not found after macro"},
        Failure{"$)", kFile, "Closing bracket without opening bracket after macro"},
        Failure{"$(Name(x))", kFile, "Unexpected char '(' after function Name"},
        Failure{"$(Left(Name))", kFile, "Left function requires 2 arguments"},
        Failure{"$(Center(Name, 1))", kFile, "Center function requires 3 arguments"},
        Failure{"$(Subdir)", kFile, "Brackets not found after function Subdir"},
        Failure{"$(Left x(Name, 1))", kFile, "Unexpected char 'x' after function Left"},
        Failure{"$()", kFile, "Macro requires 1 argument"},
        Failure{"$(Name, Ext)", kFile, "Macro requires 1 argument"},
        Failure{"$(Left((Name) x, 1))", kFile, "Function name expected"},
        Failure{"$(Left(Name, x))", kFile, "Can not convert string to int"},
        Failure{"$(Left(Name, 99999999999))", kFile, "Overflow when converting string to int"},
        Failure{"$(Left(Nope, 1))", kFile, "Unknown function \"Nope\""}));

// "Left(Left(...Left(Name, 1)..., 1), 1)" with the given number of Left calls.
std::string NestedLefts(int depth) {
  std::string text = "Name";
  for (int i = 0; i < depth; ++i) text = "Left(" + text + ", 1)";
  return "$(" + text + ")";
}

TEST(FingerIdTest, NestingIsBoundedSoThatCostStaysLinear) {
  // The macro's own bracket and 31 calls reach the bound; one more is refused, however
  // long the text, before any function runs.
  EXPECT_EQ(EvaluateFingerId(NestedLefts(31), "/db/xy.bmp", kFileContext), "x");
  for (const int depth : {32, 20000}) {
    try {
      EvaluateFingerId(NestedLefts(depth), "/db/xy.bmp", kFileContext);
      ADD_FAILURE() << depth << " levels were evaluated";
    } catch (const CException& e) {
      EXPECT_STREQ(e.what(), "Brackets nested deeper than 32 levels") << depth;
    }
  }
  const std::string brackets(40, '(');
  EXPECT_THROW(EvaluateFingerId("$" + brackets + "Name" + std::string(40, ')'), "", kFileContext),
               CException);
}

TEST(FingerIdTest, LongFlatTextsAndMacroRunsExpandWhole) {
  std::string macros;
  std::string literal(200000, 'a');
  for (int i = 0; i < 20000; ++i) macros += "$(Left(Name, 1))";
  EXPECT_EQ(EvaluateFingerId(macros, "/db/xy.bmp", kFileContext), std::string(20000, 'x'));
  EXPECT_EQ(EvaluateFingerId(literal, "", kFileContext), literal);
  EXPECT_EQ(EvaluateFingerId("(((" + literal + ")))", "", kFileContext), "(((" + literal + ")))");
}

TEST(FingerIdTest, FileFunctionsRefuseControlCharactersInThePath) {
  EXPECT_THROW(EvaluateFingerId("$(Name)", "/db/a\tb.bmp", kFileContext), CException);
}

TEST(FingerIdTest, ValidationUsesAnEmptyInput) {
  EXPECT_NO_THROW(ValidateFingerId("$(NameNoExt) $(Subdir(-1))", kFileContext));
  EXPECT_NO_THROW(ValidateFingerId("$(Name) $(Date) $(Time)", kScannerContext));
  EXPECT_THROW(ValidateFingerId("$(Date)", kFileContext), CException);
}

TEST(FingerIdTest, DateAndTimeHaveTheirFixedWidths) {
  const std::string text = EvaluateFingerId("$(Date)|$(Time)", "", kScannerContext);
  ASSERT_EQ(text.size(), 17u) << text;
  EXPECT_EQ(text[2], '/');
  EXPECT_EQ(text[11], ':');
}

TEST(FingerIdTest, HelpListsTheFunctionsOfItsContext) {
  const std::string file_help = GetFingerIdHelp(kFileContext);
  const std::string scanner_help = GetFingerIdHelp(kScannerContext);
  EXPECT_NE(file_help.find("\n\nPath - returns path to the file\nDrive - "), std::string::npos);
  EXPECT_EQ(file_help.find("Date - returns"), std::string::npos);
  EXPECT_NE(scanner_help.find("functions:\n\nFullName - returns full scanner name (with id)\n"),
            std::string::npos);
  EXPECT_EQ(scanner_help.find("Path - returns"), std::string::npos);
  const std::string integers =
      "\n\ni and n parameters of the functions have to be an integer values.";
  EXPECT_EQ(scanner_help.substr(scanner_help.size() - integers.size()), integers);
  const std::string example = "as finger id from the file name\n";
  EXPECT_EQ(file_help.substr(file_help.size() - example.size()), example);
}

}  // namespace
}  // namespace dactyra
