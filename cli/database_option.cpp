#include "cli/database_option.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/main_window.h"
#include "base/paths.h"
#include "base/text.h"
#include "database/connection_string.h"

namespace dactyra::cli {

std::string DatabaseFileOption(const Arguments& arguments, const Settings& settings) {
  if (!arguments.Has("--db")) return ResolveDataSource(settings.main_form);
  const std::string value = arguments.Value("--db");
  if (value.empty()) throw UsageError{"option --db needs a file name"};
  if (IsPostgreSqlUri(value)) return value;
  return MakeAbsolutePath(CurrentDirectory(), value);
}

bool LoadCommandSettings(const std::string& settings_file, Settings& settings) {
  struct stat status;
  if (!settings_file.empty() && ::stat(settings_file.c_str(), &status) != 0) {
    std::fprintf(stderr, "dactyra: settings file \"%s\" not found\n",
                 EscapeControlCharacters(settings_file).c_str());
    return false;
  }
  bool failed = false;
  LoadSettings(
      settings_file.empty() ? SettingsFilePath() : settings_file, settings,
      [&failed](const std::string& text, const std::string& caption) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(),
                     EscapeControlCharacters(text, true).c_str());
        failed = true;
      },
      EngineLink::kNone);
  return !failed || settings_file.empty();
}

bool DatabaseFileExists(const std::string& path) {
  if (IsPostgreSqlUri(path)) return true;  // the server tells when it opens
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) return true;
  std::fprintf(stderr, "dactyra: Database file not found: %s\n",
               EscapeControlCharacters(path).c_str());
  return false;
}

}  // namespace dactyra::cli
