// Where the database lives when the settings name no other file: "DactyraDemo.db" beside the
// program when its folder is writable and not a system folder, else in the user's XDG data
// folder. Every command of the tool and the demo use this one default.
#pragma once

#include <string>

namespace dactyra {

// "DactyraDemo.db": the file name the settings hold by default.
std::string DefaultDatabaseFileName();

// The default file's path; the folder may not exist yet (see CreateDirectories).
std::string DefaultDatabaseFile();

}  // namespace dactyra
