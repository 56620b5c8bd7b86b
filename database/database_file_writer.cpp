#include "database/database_file_writer.h"

#include <sqlite3.h>

#include "base/exception.h"
#include "database/fingerprint_database.h"
#include "database/sqlite_error.h"
#include "database/sqlite_handles.h"

namespace dactyra {
namespace {

const char kWriteFailed[] = "Can not add record to the database";
const char kInsertSql[] = "INSERT INTO Fingerprints (Features, FingerID) VALUES (?1, ?2)";

void Check(sqlite3* connection, int rc, int expected) {
  if (rc != expected) throw CException(SqliteErrorText(kWriteFailed, connection, rc));
}

}  // namespace

void WriteDatabaseFile(const std::string& path, const CFingerprintStore& store) {
  CFingerprintDatabase::CreateFromTemplate(path);
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  const SqliteConnection connection(raw);
  Check(connection.get(), opened, SQLITE_OK);
  sqlite3_extended_result_codes(connection.get(), 1);
  // The rollback journal with full syncs: the commit is on the disk when this returns.
  Check(connection.get(),
        sqlite3_exec(connection.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
        SQLITE_OK);
  Check(connection.get(), sqlite3_exec(connection.get(), "BEGIN", nullptr, nullptr, nullptr),
        SQLITE_OK);
  sqlite3_stmt* prepared = nullptr;
  Check(connection.get(), sqlite3_prepare_v2(connection.get(), kInsertSql, -1, &prepared, nullptr),
        SQLITE_OK);
  const SqliteStatement insert(prepared);
  for (int32_t k = 0; k < store.GetRecordCount(); ++k) {
    const StatementReset reset(insert.get());
    const std::string finger_id = store.GetFingerId(k);
    sqlite3_bind_blob(insert.get(), 1, store.GetFeatures(k),
                      static_cast<int>(store.GetFeaturesLength(k)), SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 2, finger_id.data(), static_cast<int>(finger_id.size()),
                      SQLITE_STATIC);
    Check(connection.get(), sqlite3_step(insert.get()), SQLITE_DONE);
  }
  Check(connection.get(), sqlite3_exec(connection.get(), "COMMIT", nullptr, nullptr, nullptr),
        SQLITE_OK);
}

}  // namespace dactyra
