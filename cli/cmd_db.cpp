// dactyra db info | clear | create: the fingerprint database from the command line.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "database/default_database_file.h"
#include "database/fingerprint_database.h"
#include "base/exception.h"
#include "base/text.h"

namespace dactyra::cli {
namespace {

bool FileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// The --db file, else the program's default; it must exist: these commands never create a
// database behind the user's back.
std::string ExistingDatabase(const Arguments& arguments) {
  if (!arguments.Positional().empty()) {
    throw UsageError{"unexpected argument " + arguments.Positional().front()};
  }
  const std::string path = arguments.Value("--db", DefaultDatabaseFile());
  if (path.empty()) throw UsageError{"option --db needs a file name"};
  if (!FileExists(path)) throw CException("Database file not found: " + path);
  return path;
}

int RunInfo(const std::vector<std::string>& args) {
  const Arguments arguments(args, {}, {"--db"});
  const std::string path = ExistingDatabase(arguments);
  CFingerprintDatabase db;
  db.Open(CFingerprintDatabase::kProvider, path, "", "", nullptr);
  std::set<std::string> finger_ids;
  for (int32_t i = 0; i < db.GetRecordCount(); ++i) finger_ids.insert(db.GetFingerId(i));
  std::printf("Records: %d\n", db.GetRecordCount());
  std::printf("Finger IDs: %zu\n", finger_ids.size());
  std::printf("Data source: %s\n", db.GetDataSource().c_str());
  db.Close();
  return kExitSuccess;
}

int RunClear(const std::vector<std::string>& args) {
  const Arguments arguments(args, {}, {"--db"});
  const std::string path = ExistingDatabase(arguments);
  CFingerprintDatabase db;
  db.Open(CFingerprintDatabase::kProvider, path, "", "", nullptr);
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
  std::printf("Created empty database %s\n", path.c_str());
  return kExitSuccess;
}

const CommandRegistration kInfo(Command{
    {"db", "info"},
    "record count, finger IDs and file of a fingerprint database",
    "usage: dactyra db info [--db FILE]\n\n"
    "Opens the database (by default DactyraDemo.db beside the program, else in\n"
    "$XDG_DATA_HOME/DactyraDemo) and prints its record count, the number of distinct\n"
    "finger IDs and the database file.\n",
    RunInfo});

const CommandRegistration kClear(Command{
    {"db", "clear"},
    "delete every record of a fingerprint database",
    "usage: dactyra db clear [--db FILE]\n\n"
    "Deletes every record of the database (default as for 'db info'). Record IDs are not\n"
    "reused afterwards.\n",
    RunClear});

const CommandRegistration kCreate(Command{
    {"db", "create"},
    "create an empty fingerprint database",
    "usage: dactyra db create FILE [--force]\n\n"
    "Writes an empty database to FILE. An existing FILE is replaced only with --force.\n",
    RunCreate});

}  // namespace
}  // namespace dactyra::cli
