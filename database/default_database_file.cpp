#include "database/default_database_file.h"

#include "base/program_paths.h"

namespace dactyra {

std::string DefaultDatabaseFile() {
  return ProgramFileFolder(UserFolderKind::kData) + "/" + kProgramName + ".db";
}

}  // namespace dactyra
