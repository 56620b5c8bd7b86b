// The finger-ID macro language: a finger-ID text is typed text with macros such as
// "$(NameNoExt)" or "$(Left(Name, 3))" that compute parts of the ID from the image's file
// path (file context) or from the name of the scanner that delivered it (scanner context).
#pragma once

#include <string>

namespace dactyra {

enum FingerIdContext { kFileContext = 0, kScannerContext = 1 };

// Which path rules the file functions ($(Dir), $(Drive), $(Subdir(i)), ...) apply: Linux
// paths, or the drive and backslash rules of lists made on Windows.
enum class PathFlavour { kLinux, kWindows };

// Default finger-ID texts.
constexpr const char* kDefaultFileFingerId = "$(NameNoExt)";
constexpr const char* kDefaultScannerFingerId = "$(Name) $(Date) $(Time)";

// Expands the macros of text with input (the image's full path in file context, the scanner's
// full name "Name\ID" in scanner context). Raises CException at the first error.
std::string EvaluateFingerId(const std::string& text, const std::string& input,
                             FingerIdContext context, PathFlavour flavour = PathFlavour::kLinux);

// Evaluates with an empty input and drops the result: reports errors before files are added.
void ValidateFingerId(const std::string& text, FingerIdContext context);

// The help text of the finger-ID entry form for the context.
std::string GetFingerIdHelp(FingerIdContext context);

}  // namespace dactyra
