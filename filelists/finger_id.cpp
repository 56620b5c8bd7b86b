#include "filelists/finger_id.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/exception.h"
#include "base/paths.h"
#include "base/text.h"

namespace dactyra {

namespace {

struct Evaluation {
  FingerIdContext context;
  PathFlavour flavour;
  const std::string& input;
};

using FunctionBody = std::string (*)(const Evaluation& evaluation, const std::string& arguments);

struct FunctionRow {
  const char* name;
  int argument_count;
  bool in_file_context;
  bool in_scanner_context;
  FunctionBody body;
  const char* help;
};

bool IsWindows(const Evaluation& e) {
  return e.flavour == PathFlavour::kWindows;
}

// --- Brackets and arguments ---------------------------------------------------------------

enum class ScanMode { kMacro, kFunction };

// Every nesting level of a macro is evaluated on its own copy of the text inside it, so the
// work grows with length times depth; a bound on the depth keeps it linear in the length and
// keeps the recursion off the end of the stack. Real macros nest three or four brackets deep.
constexpr int kMaxBracketDepth = 32;

// Not one of the scanning errors that are re-raised with the place they were found after.
class NestingTooDeep : public CException {
 public:
  NestingTooDeep()
      : CException(FormatText("Brackets nested deeper than %d levels", kMaxBracketDepth)) {}
};

// Trims spaces, then takes off outer bracket pairs as long as the text is wrapped in one.
std::string Unwrap(const std::string& text) {
  std::string result = TrimSpaces(text);
  while (result.size() >= 2 && result.front() == '(' && result.back() == ')') {
    result = TrimSpaces(result.substr(1, result.size() - 2));
  }
  return result;
}

std::string ScanBracketsUnwrapped(const std::string& text, size_t& position, ScanMode mode) {
  int depth = 0;
  size_t open = 0;
  for (size_t i = position; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      if (depth == 0) open = i;
      if (++depth > kMaxBracketDepth) throw NestingTooDeep();
    } else if (c == ')') {
      if (depth == 0) throw CException("Closing bracket without opening bracket");
      if (--depth == 0) {
        position = i + 1;
        return Unwrap(text.substr(open + 1, i - open - 1));
      }
    } else if (depth == 0) {
      if (c != ' ') throw CException(FormatText("Unexpected char '%c'", c));
      if (mode == ScanMode::kMacro) throw CException("Unexpected space");
    }
  }
  if (depth > 0) throw CException("Opening bracket without closing bracket");
  throw CException("Brackets not found");
}

// The text inside the brackets that start at position (spaces before them are allowed in
// function mode); position moves past the closing bracket. function_name names the function
// in errors (function mode only).
std::string ScanBrackets(const std::string& text, size_t& position, ScanMode mode,
                         const char* function_name) {
  try {
    return ScanBracketsUnwrapped(text, position, mode);
  } catch (const NestingTooDeep&) {
    throw;
  } catch (const CException& e) {
    const std::string after =
        mode == ScanMode::kMacro ? std::string("macro") : std::string("function ") + function_name;
    throw CException(FormatText("%s after %s", e.what(), after.c_str()));
  }
}

// Splits at the commas outside brackets.
std::vector<std::string> SplitArguments(const std::string& arguments) {
  std::vector<std::string> parts;
  if (arguments.empty()) return parts;
  int depth = 0;
  std::string current;
  for (const char c : arguments) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth <= 0) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// function_name is null for the macro's own content.
void CheckArgumentCount(const std::string& arguments, int required, const char* function_name) {
  if (static_cast<int>(SplitArguments(arguments).size()) == required) return;
  const std::string who =
      function_name == nullptr ? std::string("Macro") : std::string(function_name) + " function";
  throw CException(FormatText("%s requires %s", who.c_str(),
                              CountText(required, "argument", "arguments", "no").c_str()));
}

std::string Argument(const std::string& arguments, int k) {
  const std::vector<std::string> parts = SplitArguments(arguments);
  if (k < 0 || k >= static_cast<int>(parts.size())) {
    throw CException(FormatText("Argument %d not found", k));
  }
  return Unwrap(parts[static_cast<size_t>(k)]);
}

std::string CallFunction(const Evaluation& evaluation, const std::string& call);

// An "s" argument: always a function expression.
std::string TextArgument(const Evaluation& evaluation, const std::string& arguments, int k) {
  return CallFunction(evaluation, Argument(arguments, k));
}

// An "i" or "n" argument, widened so that negating it cannot overflow.
int64_t IntArgument(const std::string& arguments, int k) {
  return StrToInt(Argument(arguments, k), "", 10);
}

// --- Function bodies ------------------------------------------------------------------------

std::string Path(const Evaluation& e, const std::string&) {
  return e.input;
}

std::string Drive(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetDrive(e.input) : GetDrive(NormalizePath(e.input));
}

std::string Dir(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetDir(e.input) : GetDir(e.input);
}

std::string FileName(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetFileName(e.input) : GetFileName(e.input);
}

std::string Ext(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetExt(e.input) : GetExt(e.input);
}

std::string NameNoExt(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetNameNoExt(e.input) : GetNameNoExt(e.input);
}

std::string PathNoExt(const Evaluation& e, const std::string&) {
  return IsWindows(e) ? windows_paths::GetPathNoExt(e.input) : GetPathNoExt(e.input);
}

std::string Subdir(const Evaluation& e, const std::string& arguments) {
  const int i = static_cast<int>(IntArgument(arguments, 0));
  return IsWindows(e) ? windows_paths::SubDir(e.input, i) : SubDir(e.input, i);
}

std::string ScannerName(const Evaluation& e, const std::string&) {
  return e.input.substr(0, e.input.find('\\'));
}

std::string ScannerId(const Evaluation& e, const std::string&) {
  const size_t slash = e.input.find('\\');
  return slash == std::string::npos ? std::string() : e.input.substr(slash + 1);
}

// n with its magnitude clamped to the length, keeping its sign.
int64_t ClampToLength(int64_t n, int64_t length) {
  return std::clamp(n, -length, length);
}

std::string Left(const Evaluation& e, const std::string& arguments) {
  const std::string s = TextArgument(e, arguments, 0);
  const int64_t n = ClampToLength(IntArgument(arguments, 1), static_cast<int64_t>(s.size()));
  return n >= 0 ? s.substr(0, static_cast<size_t>(n)) : s.substr(static_cast<size_t>(-n));
}

std::string Right(const Evaluation& e, const std::string& arguments) {
  const std::string s = TextArgument(e, arguments, 0);
  const int64_t length = static_cast<int64_t>(s.size());
  const int64_t n = ClampToLength(IntArgument(arguments, 1), length);
  return n >= 0 ? s.substr(static_cast<size_t>(length - n))
                : s.substr(0, static_cast<size_t>(length + n));
}

std::string Center(const Evaluation& e, const std::string& arguments) {
  const std::string s = TextArgument(e, arguments, 0);
  const int64_t i = IntArgument(arguments, 1);
  const int64_t n = IntArgument(arguments, 2);
  if (i == 0) return s;
  const int64_t length = static_cast<int64_t>(s.size());
  const int64_t p = i > 0 ? std::min(i - 1, length) : std::max<int64_t>(length + i, 0);
  if (n >= 0) return s.substr(static_cast<size_t>(p), static_cast<size_t>(n));
  const int64_t resume = std::min(p - n, length);
  return s.substr(0, static_cast<size_t>(p)) + s.substr(static_cast<size_t>(resume));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Start and length of the chosen run of digits (i > 0: i-th from the left, i < 0: -i-th from
// the right); false when there is no such run.
bool FindNumber(const std::string& s, int64_t i, size_t& start, size_t& length) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t p = 0; p < s.size();) {
    if (!IsDigit(s[p])) {
      ++p;
      continue;
    }
    const size_t begin = p;
    while (p < s.size() && IsDigit(s[p])) ++p;
    runs.emplace_back(begin, p - begin);
  }
  const int64_t count = static_cast<int64_t>(runs.size());
  const int64_t index = i > 0 ? i - 1 : count + i;
  if (i == 0 || index < 0 || index >= count) return false;
  start = runs[static_cast<size_t>(index)].first;
  length = runs[static_cast<size_t>(index)].second;
  return true;
}

std::string Number(const Evaluation& e, const std::string& arguments) {
  const std::string s = TextArgument(e, arguments, 0);
  size_t start, length;
  if (!FindNumber(s, IntArgument(arguments, 1), start, length)) return std::string();
  return s.substr(start, length);
}

std::string NoNumber(const Evaluation& e, const std::string& arguments) {
  const std::string s = TextArgument(e, arguments, 0);
  size_t start, length;
  if (!FindNumber(s, IntArgument(arguments, 1), start, length)) return s;
  return s.substr(0, start) + s.substr(start + length);
}

std::string Date(const Evaluation&, const std::string&) {
  return DateText();
}
std::string Time(const Evaluation&, const std::string&) {
  return TimeText();
}

const FunctionRow kFunctions[] = {
    {"Path", 0, true, false, Path, "Path - returns path to the file"},
    {"Drive", 0, true, false, Drive, "Drive - returns drive letter from the path"},
    {"Dir", 0, true, false, Dir, "Dir - returns file directory"},
    {"Name", 0, true, false, FileName, "Name - returns file name"},
    {"Ext", 0, true, false, Ext, "Ext - returns file extension"},
    {"NameNoExt", 0, true, false, NameNoExt, "NameNoExt - returns file name without extension"},
    {"PathNoExt", 0, true, false, PathNoExt, "PathNoExt - returns file path without extension"},
    {"Subdir", 1, true, false, Subdir,
     "SubDir(i) - if i = 0 returns all directories that the path contains\n\tif i > 0 returns i "
     "directory from the left of the path\n\tif i < 0 returns -i directory from the right of "
     "the path"},
    {"FullName", 0, false, true, Path, "FullName - returns full scanner name (with id)"},
    {"Name", 0, false, true, ScannerName, "Name - returns scanner name"},
    {"ID", 0, false, true, ScannerId, "ID - returns scanner id"},
    {"Left", 2, true, true, Left,
     "Left(s, n) - if n > 0, returns at most n characters from the left of s\n\tif n < 0, "
     "returns s without at most -n characters from the left\n\tif n = 0, returns empty string"},
    {"Right", 2, true, true, Right,
     "Right(s, n) - if n > 0, returns at most n characters from the right of s\n\tif n < 0, "
     "returns s without at most -n characters from the right\n\tif n = 0, returns empty string"},
    {"Center", 3, true, true, Center,
     "Center(s, i, n) - if n > 0, returns at most n characters from the position\n\tif n < 0, "
     "returns s without at most -n characters from the position\n\tif n = 0, returns empty "
     "string\n\tposition is i from the left if i > 0 and -i from the right if i < 0\n\tif i = 0 "
     "returns s"},
    {"Number", 2, true, true, Number,
     "Number(s, i) - if i = 0 returns empty string\n\tif i > 0, returns i-th number from the "
     "left of the string\n\tif i < 0, returns (-i)-th number from the right of the string"},
    {"NoNumber", 2, true, true, NoNumber,
     "NoNumber(s, i) - if i = 0 returns s\n\tif i > 0, returns s without i-th number from the "
     "left\n\tif i < 0, returns s without (-i)-th number from the right"},
    {"Date", 0, false, true, Date, "Date - returns current date"},
    {"Time", 0, false, true, Time, "Time - returns current time"},
};

bool AvailableIn(const FunctionRow& row, FingerIdContext context) {
  return context == kFileContext ? row.in_file_context : row.in_scanner_context;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

std::string CallFunction(const Evaluation& evaluation, const std::string& call) {
  const size_t name_end = call.find_first_of(" ()");
  const std::string name = call.substr(0, name_end);
  if (name.empty()) throw CException("Function name expected");
  const FunctionRow* row = nullptr;
  for (const FunctionRow& candidate : kFunctions) {
    if (AvailableIn(candidate, evaluation.context) && EqualNoCase(name, candidate.name)) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) throw CException(FormatText("Unknown function \"%s\"", name.c_str()));
  std::string arguments;
  if (row->argument_count > 0) {
    size_t position = name.size();
    arguments = ScanBrackets(call, position, ScanMode::kFunction, row->name);
    CheckArgumentCount(arguments, row->argument_count, row->name);
  } else {
    for (size_t i = name.size(); i < call.size(); ++i) {
      if (call[i] != ' ') {
        throw CException(FormatText("Unexpected char '%c' after function %s", call[i], row->name));
      }
    }
  }
  return row->body(evaluation, arguments);
}

}  // namespace

std::string EvaluateFingerId(const std::string& text, const std::string& input,
                             FingerIdContext context, PathFlavour flavour) {
  const Evaluation evaluation{context, flavour, input};
  std::string output;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '$' && doubled) {
      output += '$';
      i += 2;
    } else if (c == '$') {
      size_t position = i + 1;
      const std::string content = ScanBrackets(text, position, ScanMode::kMacro, nullptr);
      CheckArgumentCount(content, 1, nullptr);
      output += CallFunction(evaluation, content);
      i = position;
    } else if (c == '/' && doubled) {
      output += '/';
      i += 2;
    } else if (c == '/') {
      if (output.empty() || output.back() != '\\') output += '\\';
      ++i;
    } else {
      output += c;
      ++i;
    }
  }
  return output;
}

void ValidateFingerId(const std::string& text, FingerIdContext context) {
  EvaluateFingerId(text, std::string(), context);
}

std::string GetFingerIdHelp(FingerIdContext context) {
  std::string help =
      "When enrolling fingerprints, finger id is stored in the database along with features "
      "extracted from the fingerprint image.\nFingerprints from different fingers must have "
      "different finger id. Same finger fingerprints must have the same finger id.\nWhen "
      "identifying a fingerprint in the database you will get identified finger id as a "
      "result.\nYou can specify finger id directly for each fingerprint, like \"John's thumb\" "
      "or use macros to make finger id from fingerprint image file name.\nFinger ID can contain "
      "any combination of characters and macros.\nMacros have to be in form of \"$(s)\", \"s\" "
      "can be one of the following functions:";
  help += "\n";
  for (const FunctionRow& row : kFunctions) {
    if (AvailableIn(row, context)) help += std::string("\n") + row.help;
  }
  help += "\n\ni and n parameters of the functions have to be an integer values.";
  if (context == kFileContext) {
    help +=
        "\n\nMacros are especially usefull when enrolling a large amount of fingerprints from "
        "files\nFor example, if you have fingerprint images in files that are named "
        "\"xxxxy.bmp\", where \"xxxx\" is finger number and \"y\" is scanning number,\nthen you "
        "can specify \"$(Right(NameNoExt,-1))\" macro to get \"xxxx\" as finger id from the file "
        "name\n";
  }
  return help;
}

}  // namespace dactyra
