#include "database/sqlite_handles.h"

#include <sqlite3.h>

namespace dactyra {

void SqliteConnectionCloser::operator()(sqlite3* connection) const {
  sqlite3_close_v2(connection);
}

void SqliteStatementFinalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

StatementReset::~StatementReset() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

}  // namespace dactyra
