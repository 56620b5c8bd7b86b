#include "database/template_schema.h"

#include <sqlite3.h>

#include <cctype>
#include <string>

#include "base/exception.h"
#include "base/text.h"
#include "database/sqlite_error.h"
#include "database/sqlite_handles.h"

namespace dactyra {

namespace {

struct SchemaObject {
  const char* type;
  const char* name;
  const char* sql;
};

// The objects of resources/fingerprints.sql as SQLite keeps their text.
const SchemaObject kTemplateObjects[] = {
    {"table", "Fingerprints",
     "CREATE TABLE Fingerprints (ID INTEGER PRIMARY KEY AUTOINCREMENT, Features BLOB, "
     "FingerID TEXT(50))"},
    {"index", "PrimaryKey", "CREATE UNIQUE INDEX PrimaryKey ON Fingerprints (ID)"},
    {"index", "ID", "CREATE INDEX ID ON Fingerprints (ID)"},
};

// SQLite's own tables: AUTOINCREMENT's counters and ANALYZE's statistics, which change no
// write.
const char* const kSqliteTables[] = {"sqlite_sequence", "sqlite_stat1", "sqlite_stat4"};

// The statement in one layout: white space between words as one space, none next to
// parentheses and commas, words in upper case. Texts that differ in layout alone (the sqlite3
// shell's own line breaks, a name in another case) compare equal.
std::string Normalized(const std::string& sql) {
  const auto is_separator = [](char c) { return c == '(' || c == ')' || c == ','; };
  std::string normalized;
  bool space = false;
  for (const char c : sql) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      space = true;
      continue;
    }
    if (space && !normalized.empty() && !is_separator(normalized.back()) && !is_separator(c)) {
      normalized += ' ';
    }
    space = false;
    normalized += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return normalized;
}

bool SameName(const std::string& a, const char* b) {
  return Normalized(a) == Normalized(b);
}

bool IsTemplateObject(const std::string& type, const std::string& name, const std::string& sql,
                      bool sql_present) {
  if (type == "table") {
    for (const char* table : kSqliteTables) {
      if (name == table) return true;
    }
  }
  for (const SchemaObject& object : kTemplateObjects) {
    if (type == object.type && SameName(name, object.name)) {
      return sql_present && Normalized(sql) == Normalized(object.sql);
    }
  }
  return false;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr
             ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
             : std::string();
}

}  // namespace

void CheckTemplateSchema(sqlite3* connection, const std::string& failure) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(connection, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1,
                              &raw, nullptr);
  const SqliteStatement statement(raw);
  if (rc != SQLITE_OK) throw CException(SqliteErrorText(failure, connection, rc));
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const std::string type = ColumnText(statement.get(), 0);
    const std::string name = ColumnText(statement.get(), 1);
    const std::string table = ColumnText(statement.get(), 2);
    const bool sql_present = sqlite3_column_type(statement.get(), 3) == SQLITE_TEXT;
    if (IsTemplateObject(type, name, ColumnText(statement.get(), 3), sql_present)) continue;
    const std::string on_table =
        type != "table" && type != "view" && !table.empty()
            ? FormatText(" on table \"%s\"", EscapeControlCharacters(table).c_str())
            : std::string();
    throw CException(SqliteErrorText(
        failure, SQLITE_NOTADB,
        FormatText("The database holds %s \"%s\"%s, which this program does not create (it "
                   "could change what the program stores or reads)",
                   EscapeControlCharacters(type).c_str(), EscapeControlCharacters(name).c_str(),
                   on_table.c_str())));
  }
  if (rc != SQLITE_DONE) throw CException(SqliteErrorText(failure, connection, rc));
}

}  // namespace dactyra
