#include "database/sqlite_error.h"

#include <sqlite3.h>

#include "base/text.h"

namespace dactyra {

std::string SqliteErrorText(const std::string& message, int code, const std::string& description) {
  return FormatText(
      "%s\nSQLite error:\n\tCode = %08lx\n\tCode meaning = %s\n\tSource = %s\n\tDescription = %s",
      message.c_str(), static_cast<unsigned long>(static_cast<unsigned int>(code)),
      sqlite3_errstr(code), "SQLite", description.c_str());
}

std::string SqliteErrorText(const std::string& message, sqlite3* connection, int code) {
  if (connection == nullptr) return SqliteErrorText(message, code, sqlite3_errstr(code));
  const int extended = sqlite3_extended_errcode(connection);
  // A step can fail after the connection's last error was recorded by another call; the
  // code the failing call returned is the one to show then.
  const int shown = (extended & 0xFF) == (code & 0xFF) ? extended : code;
  return SqliteErrorText(message, shown, sqlite3_errmsg(connection));
}

}  // namespace dactyra
