#include "database/sqlite_provider.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/exception.h"
#include "base/text.h"
#include "dactyra/engine.h"
#include "database/sqlite_error.h"
#include "database/sqlite_ofd_vfs.h"
#include "database/template_schema.h"

namespace dactyra {

namespace {

// Every statement is a constant: the table name is the program's own, and values are bound.
const char kCountSql[] = "SELECT COUNT(*) AS RC FROM Fingerprints";
const char kSelectSql[] = "SELECT ID, Features, FingerID FROM Fingerprints ORDER BY ID";
const char kInsertSql[] = "INSERT INTO Fingerprints (Features, FingerID) VALUES (?1, ?2)";
const char kDeleteSql[] = "DELETE FROM Fingerprints";

// A busy database (the sqlite3 shell, a second program reading it) is waited for this long.
constexpr int kBusyTimeoutMs = 5000;

// Files of the database format this program replaced start with these bytes.
bool IsJetDatabase(const std::string& path) {
  static const char kJetHeader[] = "\x00\x01\x00\x00Standard Jet DB";
  constexpr size_t kJetHeaderLength = sizeof(kJetHeader) - 1;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char header[kJetHeaderLength];
  const size_t read = std::fread(header, 1, kJetHeaderLength, file);
  std::fclose(file);
  return read == kJetHeaderLength && std::memcmp(header, kJetHeader, kJetHeaderLength) == 0;
}

// SQLite writes the file and, beside it, its journal or write-ahead log: the file and its
// folder must both be writable.
bool CanWriteDatabase(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return ::access(path.c_str(), W_OK) == 0 &&
         ::access(folder.empty() ? "/" : folder.c_str(), W_OK | X_OK) == 0;
}

// A "file:" URI naming path, read-only. Immutable: SQLite takes no locks and creates no
// -wal or -shm file, which a read-only folder could not hold.
std::string ReadOnlyUri(const std::string& path, bool immutable) {
  std::string uri = "file:";
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::strchr("/-._~", c) != nullptr) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

// "\nRecord ID: 7": names the row a load failure comes from.
std::string RowText(sqlite3_stmt* reader, int id_type) {
  if (id_type == SQLITE_INTEGER) {
    return FormatText("\nRecord ID: %lld", static_cast<long long>(sqlite3_column_int64(reader, 0)));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(reader, 0));
  return std::string("\nRecord ID: ") + (text != nullptr ? text : "NULL");
}

}  // namespace

CSqliteProvider::~CSqliteProvider() {
  CloseStatements();
}

void CSqliteProvider::Fail(const std::string& message, int code) const {
  throw CException(SqliteErrorText(message, connection_.get(), code));
}

void CSqliteProvider::FailReadOnly(const std::string& message) const {
  throw CException(SqliteErrorText(
      message, SQLITE_READONLY,
      FormatText("The database was opened read-only: \"%s\" or its folder can not be written",
                 path_.c_str())));
}

SqliteStatement CSqliteProvider::Prepare(const char* sql, const std::string& failure) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(connection_.get(), sql, -1, &raw, nullptr);
  SqliteStatement statement(raw);
  if (rc != SQLITE_OK) Fail(failure, rc);
  return statement;
}

void CSqliteProvider::Connect(const std::string& data_source, bool /*create_missing*/,
                              const std::string& failure) {
  if (data_source.empty()) {
    throw CException(SqliteErrorText(failure, SQLITE_CANTOPEN, "No database file specified"));
  }
  std::error_code error;
  const std::string path = std::filesystem::absolute(data_source, error).string();
  if (error) throw CException(SqliteErrorText(failure, SQLITE_CANTOPEN, error.message()));
  path_ = path;
  if (IsJetDatabase(path)) {
    throw CException(SqliteErrorText(
        failure, SQLITE_NOTADB,
        FormatText("\"%s\" is a Jet database; only SQLite databases can be opened", path.c_str())));
  }
  read_only_ = !CanWriteDatabase(path);
  sqlite3* raw = nullptr;
  int rc;
  // Either way through the VFS whose locks no other descriptor of the file can drop: a file
  // dialog or an image loader may open and close the database while it is open here.
  if (read_only_) {
    // A write-ahead log left beside the file holds committed records: it is read (SQLite
    // manages that without writing). Without one, the file is all there is.
    const bool log_left = std::filesystem::exists(path + "-wal", error);
    rc = sqlite3_open_v2(ReadOnlyUri(path, !log_left).c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, OfdLockingVfsName());
  } else {
    // No SQLITE_OPEN_CREATE: a missing file is created from the template by the caller,
    // never as an empty file without the table.
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, OfdLockingVfsName());
  }
  connection_.reset(raw);
  if (rc != SQLITE_OK) Fail(failure, rc);
  sqlite3_extended_result_codes(connection_.get(), 1);
  sqlite3_busy_timeout(connection_.get(), kBusyTimeoutMs);
  // Before any row is counted or read.
  CheckTemplateSchema(connection_.get(), failure);
  if (read_only_) return;
  // A record reported as added must survive a crash and a power loss: every commit is
  // synced to the write-ahead log before AddRecord returns.
  rc = sqlite3_exec(connection_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(failure, rc);
  rc = sqlite3_exec(connection_.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(failure, rc);
}

int32_t CSqliteProvider::CountRecords(const std::string& failure) {
  const SqliteStatement statement = Prepare(kCountSql, failure);
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) Fail(failure, rc);
  const sqlite3_int64 count = sqlite3_column_int64(statement.get(), 0);
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) {
    throw CException(failure + "\nError reading data");
  }
  return static_cast<int32_t>(count);
}

void CSqliteProvider::StartReading(const std::string& failure) {
  reader_ = Prepare(kSelectSql, failure);
}

bool CSqliteProvider::ReadRow(ProviderRow& row, const std::string& failure,
                              const std::string& read_failure) {
  sqlite3_stmt* const reader = reader_.get();
  const int rc = sqlite3_step(reader);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) Fail(failure, rc);
  // The file is outside input: every column must hold what the program writes there. A
  // row that does not is named by its ID, so that it can be found and mended.
  const int id_type = sqlite3_column_type(reader, 0);
  if (id_type != SQLITE_INTEGER || sqlite3_column_type(reader, 1) != SQLITE_BLOB ||
      sqlite3_column_type(reader, 2) != SQLITE_TEXT) {
    throw CException(read_failure + RowText(reader, id_type));
  }
  const int features_length = sqlite3_column_bytes(reader, 1);
  const int finger_id_length = sqlite3_column_bytes(reader, 2);
  row.id = sqlite3_column_int64(reader, 0);
  row.features = static_cast<const uint8_t*>(sqlite3_column_blob(reader, 1));
  row.finger_id = reinterpret_cast<const char*>(sqlite3_column_text(reader, 2));
  if (features_length < 0 || finger_id_length < 0 || row.finger_id == nullptr) {
    throw CException(read_failure + RowText(reader, id_type));
  }
  row.features_length = static_cast<uint32_t>(features_length);
  row.finger_id_length = static_cast<uint32_t>(finger_id_length);
  return true;
}

void CSqliteProvider::StartWriting(const std::string& failure) {
  CloseStatements();
  if (read_only_) return;
  // Each is kept only when all three could be prepared.
  SqliteStatement inserter = Prepare(kInsertSql, failure);
  SqliteStatement begin = Prepare("BEGIN IMMEDIATE", failure);
  SqliteStatement commit = Prepare("COMMIT", failure);
  inserter_ = std::move(inserter);
  begin_ = std::move(begin);
  commit_ = std::move(commit);
}

void CSqliteProvider::CloseStatements() {
  reader_.reset();
  inserter_.reset();
  begin_.reset();
  commit_.reset();
}

int32_t CSqliteProvider::InsertRow(const uint8_t* features, uint32_t features_length,
                                   const std::string& finger_id, const std::string& failure) {
  if (read_only_) FailReadOnly(failure);
  sqlite3* const connection = connection_.get();
  // The row goes in its own transaction so that an ID beyond the 32-bit record ID can be
  // taken back before anything is committed. Whatever way this leaves, the statements are
  // reset and an open transaction is rolled back.
  const StatementReset begin_reset(begin_.get());
  const StatementReset insert_reset(inserter_.get());
  const StatementReset commit_reset(commit_.get());
  const auto abandon = [connection](const std::string& text) {
    if (!sqlite3_get_autocommit(connection)) {
      sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw CException(text);
  };
  int rc = sqlite3_step(begin_.get());
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(failure, connection, rc));

  sqlite3_bind_blob(inserter_.get(), 1, features, static_cast<int>(features_length), SQLITE_STATIC);
  sqlite3_bind_text(inserter_.get(), 2, finger_id.data(), static_cast<int>(finger_id.size()),
                    SQLITE_STATIC);
  rc = sqlite3_step(inserter_.get());
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(failure, connection, rc));
  const sqlite3_int64 id = sqlite3_last_insert_rowid(connection);
  sqlite3_reset(inserter_.get());
  if (id < 1 || id > std::numeric_limits<int32_t>::max()) {
    abandon(SqliteErrorText(failure, SQLITE_FULL, "The record ID would not fit in 32 bits"));
  }
  rc = sqlite3_step(commit_.get());
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(failure, connection, rc));
  return static_cast<int32_t>(id);
}

void CSqliteProvider::DeleteRows(const std::string& failure) {
  if (read_only_) FailReadOnly(failure);
  CloseStatements();
  const int rc = sqlite3_exec(connection_.get(), kDeleteSql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(failure, rc);
  StartWriting(failure);
}

void CSqliteProvider::Disconnect(const std::string& failure) {
  CloseStatements();
  std::string text;
  if (connection_ != nullptr) {
    const int rc = sqlite3_close(connection_.get());
    if (rc == SQLITE_OK) {
      static_cast<void>(connection_.release());
    } else {
      // The handle closes it once nothing holds it any more.
      text = SqliteErrorText(failure, connection_.get(), rc);
    }
  }
  connection_.reset();
  read_only_ = false;
  path_.clear();
  if (!text.empty()) throw CException(text);
}

}  // namespace dactyra
