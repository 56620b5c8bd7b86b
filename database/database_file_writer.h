// A new fingerprint database file holding every record of a store, as a program saves a set
// of records it built in memory. The file is new, so nobody else reads it while it is
// written: the rows go in one transaction, synced once at its commit, instead of one synced
// transaction per record as an enrollment into a shared database needs.
#pragma once

#include <string>

#include "database/fingerprint_store.h"

namespace dactyra {

// Creates path from the template database (replacing any file there) and writes the store's
// records in order, with record IDs 1, 2, ... Raises "Can not add record to the database" with
// the details when the file can not be written; the file may then be left incomplete, so that
// a caller writes to a name of its own and renames the file when this returns.
void WriteDatabaseFile(const std::string& path, const CFingerprintStore& store);

}  // namespace dactyra
