// The schema of the program's own database: the template's table and indexes and the tables
// SQLite keeps for itself, nothing else. A file whose schema holds more (a trigger, a view, a
// table of another shape) could change what a write does or keep a read busy for as long as
// it likes, so the open refuses it before any row is counted or read.
#pragma once

#include <string>

struct sqlite3;

namespace dactyra {

// Raises `failure` with the SQLite details, naming the first object of the schema that the
// template does not hold; also raises when the schema can not be read.
void CheckTemplateSchema(sqlite3* connection, const std::string& failure);

}  // namespace dactyra
