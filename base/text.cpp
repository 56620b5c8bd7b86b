#include "base/text.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/exception.h"

namespace dactyra {

namespace {

// Switches the calling thread to the C locale for number text and back; the user's locale
// (a Qt front end sets it) would otherwise turn "2.5" into "2,5".
class CNumericLocale {
 public:
  CNumericLocale() {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale != static_cast<locale_t>(0)) previous_ = uselocale(c_locale);
  }
  ~CNumericLocale() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y && !(x < 128 && y < 128 && std::tolower(x) == std::tolower(y))) return false;
  }
  return true;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The unconverted rest of a number must be nothing or the allowed suffix.
bool RestIsAllowed(const char* rest, const std::string& allowed_suffix) {
  const std::string trimmed_rest = TrimSpaces(rest);
  return trimmed_rest.empty() || trimmed_rest == TrimSpaces(allowed_suffix);
}

}  // namespace

std::string FormatTextV(const char* format, va_list args) {
  char buffer[kMaxFormattedText + 1];
  CNumericLocale c_locale;
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n < kMaxFormattedText ? n : kMaxFormattedText));
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::string IntToText(int64_t value, int base) {
  if (base < 2 || base > 36) base = 10;
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so that INT64_MIN prints too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits;
  do {
    const int digit = static_cast<int>(magnitude % static_cast<uint64_t>(base));
    digits.insert(digits.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
    magnitude /= static_cast<uint64_t>(base);
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

std::string FloatToText(double value) {
  std::string text = FormatText("%f", value);
  if (text.find('.') == std::string::npos) return text;  // inf, nan
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string RoundToDigits(double value, int digits) {
  if (digits < 1) digits = 1;
  if (digits > 10) digits = 10;
  const double low = std::pow(10.0, digits - 1);
  const double high = std::pow(10.0, digits);
  int shift = 0;  // > 0: multiplied that many times, < 0: divided
  while (shift < 10 && value < low) {
    value *= 10;
    ++shift;
  }
  if (shift == 0) {
    while (shift > -10 && value >= high) {
      value /= 10;
      --shift;
    }
  }
  value = std::round(value);  // half away from zero
  if (shift > 0) value /= std::pow(10.0, shift);
  if (shift < 0) value *= std::pow(10.0, -shift);
  return FloatToText(value);
}

std::string CountText(int64_t n, const std::string& singular, const std::string& plural,
                      const std::string& zero_word) {
  std::string noun;
  if (n % 10 == 1 && n % 100 != 11) {
    noun = singular;
  } else if (!plural.empty()) {
    noun = plural;
  } else if (!singular.empty()) {
    const char last = singular.back();
    noun = singular + ((last == 's' || last == 'S') ? "es" : "s");
  }
  const std::string number = (n == 0 && !zero_word.empty()) ? zero_word : IntToText(n);
  return number + " " + noun;
}

std::string CapitalizeWords(const std::string& text) {
  std::string result = text;
  for (size_t i = 0; i < result.size(); ++i) {
    const bool starts_word = i == 0 || result[i - 1] == ' ';
    result[i] = starts_word ? UpperAscii(result[i]) : LowerAscii(result[i]);
  }
  return result;
}

std::string ToCrLf(const std::string& text) {
  std::string result;
  const size_t end = text.find('\0');
  const size_t length = end == std::string::npos ? text.size() : end;
  result.reserve(length + length / 16);
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < length && text[i + 1] == '\n') ++i;
      result += "\r\n";
    } else if (c == '\n') {
      result += "\r\n";
    } else {
      result += c;
    }
  }
  return result;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string DateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return FormatText("%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
}

std::string TimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return FormatText("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool StrToBool(const std::string& text, const std::string& true_word,
               const std::string& false_word) {
  const std::string trimmed = TrimSpaces(text);
  if (EqualNoCase(trimmed, true_word)) return true;
  if (EqualNoCase(trimmed, false_word)) return false;
  throw CException("Can not convert string to bool");
}

int32_t StrToInt(const std::string& text, const std::string& allowed_suffix, int base) {
  const std::string trimmed = TrimSpaces(text);
  if (base != 0 && (base < 2 || base > 36)) throw CException("Can not convert string to int");
  char* rest = nullptr;
  long value = 0;
  {
    CNumericLocale c_locale;
    errno = 0;
    value = std::strtol(trimmed.c_str(), &rest, base);
  }
  // long is 64-bit here: the 32-bit range is checked by hand.
  if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
    throw CException("Overflow when converting string to int");
  }
  // A text without any digit ("dpi" alone) is no number, whatever the suffix.
  if (trimmed.empty() || rest == trimmed.c_str() || !RestIsAllowed(rest, allowed_suffix)) {
    throw CException("Can not convert string to int");
  }
  return static_cast<int32_t>(value);
}

double StrToFloat(const std::string& text, const std::string& allowed_suffix) {
  const std::string trimmed = TrimSpaces(text);
  char* rest = nullptr;
  double value = 0;
  {
    CNumericLocale c_locale;
    value = std::strtod(trimmed.c_str(), &rest);
  }
  if (value == HUGE_VAL || value == -HUGE_VAL) {
    throw CException("Overflow when converting string to float");
  }
  if (trimmed.empty() || rest == trimmed.c_str() || !RestIsAllowed(rest, allowed_suffix)) {
    throw CException("Can not convert string to float");
  }
  return value;
}

namespace {

// The length of the well-formed UTF-8 character at text[i], 0 when there is none.
size_t Utf8CharacterLength(const std::string& text, size_t i) {
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) second_low = 0xa0;   // overlong below U+0800
    if (lead == 0xed) second_high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) second_low = 0x90;   // overlong below U+10000
    if (lead == 0xf4) second_high = 0x8f;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < second_low || byte(i + 1) > second_high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8CharacterLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string EscapeInvalidUtf8(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8CharacterLength(text, i);
    if (length == 0) {
      result += FormatText("\\x%02x", static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      result.append(text, i, length);
      i += length;
    }
  }
  return result;
}

std::string EscapeControlCharacters(const std::string& text, bool keep_layout) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (keep_layout && (byte == '\n' || byte == '\t')) {
      result += text[i];
    } else if (byte < 0x20 || byte == 0x7f) {
      result += FormatText("\\x%02x", byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      result += FormatText("\\u%04x", next);
      ++i;
    } else if (const size_t length = byte >= 0x80 ? Utf8CharacterLength(text, i) : 0) {
      result.append(text, i, length);
      i += length - 1;
    } else if (byte >= 0x80 && byte <= 0x9f) {
      // A stray byte of the C1 range, not inside a UTF-8 character: a terminal that reads
      // 8-bit controls takes 0x9b for CSI.
      result += FormatText("\\x%02x", byte);
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace dactyra
