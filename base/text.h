// Text and value helpers on the program's 8-bit text type (std::string): printf-style
// formatting, number text in the C numeric locale whatever the user's locale is, counting
// phrases, line breaks, and the conversions used to read settings and file lists.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace dactyra {

// At most this many characters come out of FormatText; longer output is cut.
constexpr int kMaxFormattedText = 1000;

// printf-style formatting in the C numeric locale.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// value in base 2..36 (10 everywhere in the program).
std::string IntToText(int64_t value, int base = 10);
// "%f" with trailing zeros and a trailing "." removed: 2.5, 3.
std::string FloatToText(double value);
// value rounded to the given number of significant digits (1..10), printed by FloatToText.
std::string RoundToDigits(double value, int digits);
inline std::string BoolText(bool flag, const std::string& when_true,
                            const std::string& when_false) {
  return flag ? when_true : when_false;
}
// "1 file", "2 files", "21 file", "no files" (zero word "no").
std::string CountText(int64_t n, const std::string& singular, const std::string& plural = "",
                      const std::string& zero_word = "");

// Upper case at the text's start and after every space, lower case elsewhere.
std::string CapitalizeWords(const std::string& text);
// Every line break (CR LF, lone LF, lone CR) becomes CR LF; the text ends at its first NUL.
std::string ToCrLf(const std::string& text);
// The text up to its first CR or LF.
std::string FirstLine(const std::string& text);
// The text with its control characters shown as visible escapes ("\x1b"), so that printing
// a file name or a finger ID cannot move a terminal's cursor, recolour or retitle it; the C1
// controls written in UTF-8 (U+0080..U+009F) become "\u009b", and a stray byte of that range
// outside any UTF-8 character (a C1 control to an 8-bit terminal) "\x9b". With keep_layout the line
// feeds and tabs that lay out the program's own messages stay as they are.
std::string EscapeControlCharacters(const std::string& text, bool keep_layout = false);
// Whether the text is well-formed UTF-8: no stray or missing continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(const std::string& text);
// The text with every byte that is not part of a well-formed UTF-8 character shown as
// "\xff", so that a message can name such a text exactly.
std::string EscapeInvalidUtf8(const std::string& text);
// Local date as MM/DD/YY and local time as HH:MM:SS.
std::string DateText();
std::string TimeText();

// Removes the space characters (only ' ') at both ends.
std::string TrimSpaces(const std::string& text);

// Conversions from text; spaces around the text are ignored. They raise CException with
// "Can not convert string to ..." or "Overflow when converting string to ...".
bool StrToBool(const std::string& text, const std::string& true_word = "True",
               const std::string& false_word = "False");
// A 32-bit value; the text may end in allowed_suffix ("42 dpi").
int32_t StrToInt(const std::string& text, const std::string& allowed_suffix = "", int base = 10);
double StrToFloat(const std::string& text, const std::string& allowed_suffix = "");

}  // namespace dactyra
