// Where the program keeps its files: beside the program when its folder is writable and not
// one of the system's program folders (an unpacked or self-built program), else in the
// user's XDG folders (an installed one, also when root runs it).
#pragma once

#include <string>

namespace dactyra {

// The program's name, which names its settings and database files.
constexpr const char* kProgramName = "DactyraDemo";

// The running executable's path, from /proc/self/exe (the one place that reads it); empty
// when it can not be read.
std::string ProgramFilePath();

// The folder of the running executable, without a trailing "/".
// Raises "Can not find program directory".
std::string ProgramDirectory();

// True when files can be created in the folder.
bool IsDirectoryWritable(const std::string& directory);

// True for the folders that belong to the system's packages and installs: /usr and all below
// it, /bin and /sbin. The program never writes its files there, though root could.
bool IsSystemDirectory(const std::string& directory);

enum class UserFolderKind {
  kConfig,  // $XDG_CONFIG_HOME, default ~/.config: settings
  kData,    // $XDG_DATA_HOME, default ~/.local/share: the database
};

// The program's own folder inside the user's XDG folder of that kind:
// "<XDG folder>/DactyraDemo". Relative XDG values are ignored, as the XDG rules say.
// Raises "Can not find home directory" when there is no home to fall back on.
std::string UserProgramFolder(UserFolderKind kind);

// The folder for the program's file of that kind: ProgramDirectory() when writable and not
// a system folder, else UserProgramFolder(kind). The folder may not exist yet; see
// CreateDirectories.
std::string ProgramFileFolder(UserFolderKind kind);

// Creates the folder and any missing parents. Raises "Can not create directory \"%s\"".
void CreateDirectories(const std::string& directory);

}  // namespace dactyra
