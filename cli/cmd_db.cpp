// dactyra db info | clear | create: the fingerprint database from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/database_option.h"
#include "database/connection_string.h"
#include "database/fingerprint_database.h"

namespace dactyra::cli {
namespace {

bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// The --db file, else the one the settings name (as for the demo); it must exist: these
// commands never create a database behind the user's back. Empty after reporting why not.
std::string ExistingDatabase(const Arguments& arguments) {
  if (!arguments.Positional().empty()) {
    throw UsageError{"unexpected argument " + arguments.Positional().front()};
  }
  if (arguments.Has("--settings") && arguments.Value("--settings").empty()) {
    throw UsageError{"option --settings needs a file name"};
  }
  Settings settings;
  if (!LoadCommandSettings(arguments.Value("--settings"), settings)) return "";
  const std::string path = DatabaseFileOption(arguments, settings);
  if (path.empty()) {
    std::fprintf(stderr, "dactyra: No database file specified; give --db\n");
    return "";
  }
  return DatabaseFileExists(path) ? path : "";
}

int RunInfo(const std::vector<std::string>& args) {
  const Arguments arguments(args, {}, {"--db", "--settings"});
  const std::string path = ExistingDatabase(arguments);
  if (path.empty()) return kExitFailure;
  CFingerprintDatabase db;
  db.SetCreateMissingTable(false);
  db.Open(DatabaseProviderOf("", path), path, "", "", nullptr);
  std::set<std::string> finger_ids;
  for (int32_t i = 0; i < db.GetRecordCount(); ++i) finger_ids.insert(db.GetFingerId(i));
  std::printf("Records: %d\n", db.GetRecordCount());
  std::printf("Finger IDs: %zu\n", finger_ids.size());
  std::printf("Data source: %s\n", EscapeControlCharacters(db.GetDataSource()).c_str());
  if (db.IsReadOnly()) std::printf("Read-only: the file or its folder can not be written\n");
  db.Close();
  return kExitSuccess;
}

// Asks on the terminal, as the demo asks before clearing; only "y" or "yes" goes on.
bool ConfirmClear(const std::string& path) {
  std::fprintf(stderr, "%s\nDo you really want to clear database? [y/N] ",
               EscapeControlCharacters(ConnectionStringWithoutPassword(path)).c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

int RunClear(const std::vector<std::string>& args) {
  const Arguments arguments(args, {"--yes"}, {"--db", "--settings"});
  const std::string path = ExistingDatabase(arguments);
  if (path.empty()) return kExitFailure;
  if (!arguments.Has("--yes")) {
    // Nobody could answer: a script clears only when it says so.
    if (isatty(STDIN_FILENO) == 0) {
      throw UsageError{
          "db clear asks for confirmation; give --yes when standard input is "
          "not a terminal"};
    }
    if (!ConfirmClear(path)) {
      std::fprintf(stderr, "dactyra: database not cleared\n");
      return kExitFailure;
    }
  }
  CFingerprintDatabase db;
  db.SetCreateMissingTable(false);
  db.Open(DatabaseProviderOf("", path), path, "", "", nullptr);
  const int32_t count = db.GetRecordCount();
  db.Clear();
  db.Close();
  std::printf("Database cleared: %s removed\n",
              CountText(count, "record", "records", "no").c_str());
  return kExitSuccess;
}

int RunCreate(const std::vector<std::string>& args) {
  const Arguments arguments(args, {"--force"}, {});
  if (arguments.Positional().size() != 1) throw UsageError{"db create needs one FILE"};
  const std::string path = arguments.Positional().front();
  if (FileExists(path) && !arguments.Has("--force")) {
    throw CException(path + " exists; use --force to replace it with an empty database");
  }
  CFingerprintDatabase::CreateFromTemplate(path);
  std::printf("Created empty database %s\n", EscapeControlCharacters(path).c_str());
  return kExitSuccess;
}

const CommandRegistration kInfo(Command{
    {"db", "info"},
    "record count, finger IDs and file of a fingerprint database",
    "usage: dactyra db info [--db FILE|URI] [--settings FILE]\n\n"
    "Opens the database and prints its record count, the number of distinct finger IDs\n"
    "and the database file (a PostgreSQL server's URI without its password). The\n"
    "database is --db (a file, or a server's postgresql:// URI), else the one the\n"
    "settings name: by default DactyraDemo.db beside the program, or in\n"
    "$XDG_DATA_HOME/DactyraDemo when the program's folder is not writable or is a\n"
    "system folder (/usr, /bin, /sbin). A database that can not be written here is\n"
    "opened read-only. A missing database (a server's missing table) is an error\n"
    "(exit 1).\n",
    RunInfo});

const CommandRegistration kClear(Command{
    {"db", "clear"},
    "delete every record of a fingerprint database",
    "usage: dactyra db clear [--db FILE|URI] [--settings FILE] [--yes]\n\n"
    "Deletes every record of the database (default as for 'db info'). Record IDs are not\n"
    "reused afterwards. On a terminal it asks first; --yes clears without asking. When\n"
    "standard input is not a terminal, --yes is required: without it nothing is cleared\n"
    "and the exit status is 2. Answering no gives exit status 1.\n",
    RunClear});

const CommandRegistration kCreate(Command{
    {"db", "create"},
    "create an empty fingerprint database",
    "usage: dactyra db create FILE [--force]\n\n"
    "Writes an empty database to FILE. An existing FILE is replaced only with --force.\n",
    RunCreate});

}  // namespace
}  // namespace dactyra::cli
