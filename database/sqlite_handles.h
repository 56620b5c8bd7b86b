// Owning handles for the SQLite library's connection and statements: whatever path a
// function leaves by, what it opened is finalized or closed.
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace dactyra {

struct SqliteConnectionCloser {
  // sqlite3_close_v2: the connection goes once its last statement is finalized.
  void operator()(sqlite3* connection) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// Resets a statement and clears its bindings when the scope ends, so that a statement kept
// for reuse never holds a read transaction or a pointer to a caller's bytes.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementReset();
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace dactyra
