// Where the database lives when the settings name no file: "DactyraDemo.db" beside the
// program when its folder is writable, else in the user's XDG data folder.
#pragma once

#include <string>

namespace dactyra {

// The path only; the folder may not exist yet (see CreateDirectories).
std::string DefaultDatabaseFile();

}  // namespace dactyra
