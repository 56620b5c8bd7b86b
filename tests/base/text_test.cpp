#include "base/text.h"

#include <gtest/gtest.h>

#include <functional>

#include <clocale>

#include "tests/support/expect_error.h"

namespace dactyra {
namespace {

// Switches to a locale whose decimal separator is a comma, when one is installed.
class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = true;
        return;
      }
    }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

TEST(TextTest, FormatTextCutsAtLimit) {
  EXPECT_EQ(FormatText("%d-%s", 42, "x"), "42-x");
  EXPECT_EQ(FormatText("%s", std::string(1500, 'a').c_str()).size(), 1000u);
}

TEST(TextTest, NumberTextIgnoresUserLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(FormatText("%.1f", 2.5), "2.5");
  EXPECT_EQ(FloatToText(2.5), "2.5");
  EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
}

TEST(TextTest, FloatToText) {
  EXPECT_EQ(FloatToText(2.5), "2.5");
  EXPECT_EQ(FloatToText(3.0), "3");
  EXPECT_EQ(FloatToText(0.0), "0");
  EXPECT_EQ(FloatToText(-0.125), "-0.125");
  EXPECT_EQ(FloatToText(1e-7), "0");
}

TEST(TextTest, IntToText) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-123), "-123");
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToText(255, 16), "ff");
}

TEST(TextTest, RoundToDigits) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {1234.5, 3, "1230"}, {0.012345, 2, "0.012"}, {2.5, 1, "3"},      {12.5, 2, "13"},
      {99.96, 3, "100"},   {5.0, 0, "5"},          {7.25, 20, "7.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToDigits(c.value, c.digits), c.text) << c.value << " " << c.digits;
  }
}

TEST(TextTest, CountText) {
  EXPECT_EQ(CountText(1, "file"), "1 file");
  EXPECT_EQ(CountText(2, "file"), "2 files");
  EXPECT_EQ(CountText(11, "file"), "11 files");
  EXPECT_EQ(CountText(21, "file"), "21 file");
  EXPECT_EQ(CountText(111, "file"), "111 files");
  EXPECT_EQ(CountText(0, "file", "", "no"), "no files");
  EXPECT_EQ(CountText(2, "byte", "bytes"), "2 bytes");
  EXPECT_EQ(CountText(3, "class"), "3 classes");
  EXPECT_EQ(CountText(3, ""), "3 ");
}

TEST(TextTest, LinesAndWords) {
  EXPECT_EQ(CapitalizeWords("hELLO wORLD  x"), "Hello World  X");
  EXPECT_EQ(ToCrLf("a\nb\rc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  EXPECT_EQ(ToCrLf(std::string("ab\ncd\0ef\n", 9)), "ab\r\ncd");
  EXPECT_EQ(FirstLine("one\r\ntwo"), "one");
  EXPECT_EQ(FirstLine("one"), "one");
}

TEST(TextTest, ControlCharactersAreShownAsEscapes) {
  const struct {
    std::string text;
    bool keep_layout;
    const char* shown;
  } cases[] = {
      {"finger \x1b]0;owned\x07 7", false, "finger \\x1b]0;owned\\x07 7"},
      {"a\rb\nc\td", false, "a\\x0db\\x0ac\\x09d"},
      {"a\rb\nc\td", true, "a\\x0db\nc\td"},
      {std::string("nul\0x\x7f", 6), false, "nul\\x00x\\x7f"},
      {"csi \xc2\x9b"
       "31m",
       false, "csi \\u009b31m"},                                              // U+009B in UTF-8
      {"caf\xc3\xa9 \xc2\xa0 \\path", false, "caf\xc3\xa9 \xc2\xa0 \\path"},  // printable
      {"end \xc2", false, "end \xc2"},
      {"stray \x9b"
       "31m \xe9\x80",
       false, "stray \\x9b31m \xe9\\x80"},  // C1 bytes outside a character; a cut lead stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text, c.keep_layout), c.shown) << c.shown;
  }
}

TEST(TextTest, Utf8IsCheckedAndItsStrayBytesShown) {
  const struct {
    std::string text;
    bool utf8;
    const char* shown;
  } cases[] = {
      {"", true, ""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true,
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last
      {"ab\xff\xfe"
       "cd",
       false, "ab\\xff\\xfecd"},                            // never in UTF-8
      {"L\xc3(", false, "L\\xc3("},                         // continuation missing
      {"\x80x", false, "\\x80x"},                           // continuation alone
      {"\xc0\xaf", false, "\\xc0\\xaf"},                    // overlong "/"
      {"\xe0\x80\xaf", false, "\\xe0\\x80\\xaf"},           // overlong, three bytes
      {"\xed\xa0\x80", false, "\\xed\\xa0\\x80"},           // surrogate U+D800
      {"\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"end \xe2\x82", false, "end \\xe2\\x82"},            // cut short at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.shown;
    EXPECT_EQ(EscapeInvalidUtf8(c.text), c.shown);
  }
}

TEST(TextTest, DateAndTimeShape) {
  const std::string date = DateText();
  const std::string time = TimeText();
  ASSERT_EQ(date.size(), 8u);
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

TEST(TextTest, StrToBool) {
  EXPECT_TRUE(StrToBool("TRUE ", "True", "False"));
  EXPECT_FALSE(StrToBool("  false", "True", "False"));
  ExpectError([] { StrToBool("yes", "True", "False"); }, "Can not convert string to bool");
}

TEST(TextTest, StrToInt) {
  EXPECT_EQ(StrToInt("  42  "), 42);
  EXPECT_EQ(StrToInt("42 dpi", "dpi"), 42);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(StrToInt("2147483647"), INT32_MAX);
  const char* bad[] = {"42 dpi", "", "   ", "4x2", "dpi"};
  for (const char* text : bad) {
    ExpectError([&] { StrToInt(text); }, "Can not convert string to int");
  }
  ExpectError([] { StrToInt("dpi", "dpi"); }, "Can not convert string to int");
  ExpectError([] { StrToInt("42 DPI", "dpi"); }, "Can not convert string to int");
  for (const char* text : {"99999999999", "2147483648", "-2147483649"}) {
    ExpectError([&] { StrToInt(text); }, "Overflow when converting string to int");
  }
}

TEST(TextTest, StrToFloat) {
  EXPECT_DOUBLE_EQ(StrToFloat(" 1.5 "), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat("0.25 s", "s"), 0.25);
  ExpectError([] { StrToFloat("1,5"); }, "Can not convert string to float");
  ExpectError([] { StrToFloat(""); }, "Can not convert string to float");
  ExpectError([] { StrToFloat("1e999"); }, "Overflow when converting string to float");
}

}  // namespace
}  // namespace dactyra
