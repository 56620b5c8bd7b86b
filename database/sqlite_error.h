// Failures of the SQLite library as the program's exception: the operation's message first,
// then the library's code, its meaning and the connection's own message.
#pragma once

#include <string>

struct sqlite3;

namespace dactyra {

// "%s\nSQLite error:\n\tCode = %08lx\n\tCode meaning = %s\n\tSource = %s\n\tDescription = %s"
std::string SqliteErrorText(const std::string& message, int code, const std::string& description);
// The connection's extended code and message (an out-of-memory failure to open leaves no
// connection; then `code` stands alone).
std::string SqliteErrorText(const std::string& message, sqlite3* connection, int code);

}  // namespace dactyra
