#include "database/default_database_file.h"

#include "base/program_paths.h"

namespace dactyra {

std::string DefaultDatabaseFileName() {
  return std::string(kProgramName) + ".db";
}

std::string DefaultDatabaseFile() {
  return ProgramFileFolder(UserFolderKind::kData) + "/" + DefaultDatabaseFileName();
}

}  // namespace dactyra
