// The database file of a command: --db FILE, else the file the settings name, resolved as
// the demo resolves it (by default DactyraDemo.db beside the program, or in the XDG data
// folder when the program's folder is not writable or is a system folder).
#pragma once

#include <string>

#include "app/settings.h"
#include "cli/command.h"

namespace dactyra::cli {

// --db relative to the current folder, else settings' file name; empty when the settings
// name none. An empty --db raises UsageError: it never falls back to the default.
std::string DatabaseFileOption(const Arguments& arguments, const Settings& settings);

// The settings of settings_file (the demo's own when empty) without touching the engine;
// failures are printed and leave the defaults. False when a named file is missing or
// could not be read.
bool LoadCommandSettings(const std::string& settings_file, Settings& settings);

// True when path names an existing file; else prints "Database file not found: PATH".
bool DatabaseFileExists(const std::string& path);

}  // namespace dactyra::cli
