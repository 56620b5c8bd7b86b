#include "database/fingerprint_database.h"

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
#include "facade/engine_facade.h"

namespace dactyra {

namespace {

const char kOpenFailed[] = "Can not open database";
const char kReadFailed[] = "Can not open database\nError reading data";
const char kAddFailed[] = "Can not add record to the database";
const char kClearFailed[] = "Can not clear database";
const char kCloseFailed[] = "Can not close database";

// Every statement is a constant: the table name is the program's own, and values are bound.
const char kCountSql[] = "SELECT COUNT(*) AS RC FROM Fingerprints";
const char kSelectSql[] = "SELECT ID, Features, FingerID FROM Fingerprints ORDER BY ID";
const char kInsertSql[] = "INSERT INTO Fingerprints (Features, FingerID) VALUES (?1, ?2)";
const char kDeleteSql[] = "DELETE FROM Fingerprints";

constexpr auto kProgressPeriod = std::chrono::milliseconds(300);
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

CFingerprintDatabase::~CFingerprintDatabase() {
  try {
    Close();
  } catch (...) {
    // A destructor can not report; the connection is released either way.
  }
}

int32_t CFingerprintDatabase::PresizeCapacity(int32_t count) {
  if (count <= 2) return count < 0 ? 0 : count;
  int64_t capacity;
  if (count <= 65536) {
    capacity = 1;
    while (capacity < count) capacity <<= 1;
  } else {
    constexpr int64_t kStep = 131072;
    capacity = (static_cast<int64_t>(count) + kStep - 1) / kStep * kStep;
  }
  return static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max()));
}

void CFingerprintDatabase::Fail(const std::string& message, int code) const {
  throw CException(SqliteErrorText(message, connection_.get(), code));
}

void CFingerprintDatabase::FailReadOnly(const std::string& message) const {
  throw CException(SqliteErrorText(
      message, SQLITE_READONLY,
      FormatText("The database was opened read-only: \"%s\" or its folder can not be written",
                 data_source_.c_str())));
}

SqliteStatement CFingerprintDatabase::Prepare(const char* sql, const char* failure) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(connection_.get(), sql, -1, &raw, nullptr);
  SqliteStatement statement(raw);
  if (rc != SQLITE_OK) Fail(failure, rc);
  return statement;
}

void CFingerprintDatabase::Open(const std::string& provider, const std::string& data_source,
                                const std::string& /*user_id*/, const std::string& /*password*/,
                                IArcDBOpenCallback* callback) {
  Close();
  const auto stage = [callback](const char* text) {
    if (callback != nullptr) callback->SetStage(text);
  };
  try {
    if (provider != kProvider) {
      throw CException(
          SqliteErrorText(kOpenFailed, SQLITE_CANTOPEN,
                          FormatText("Provider \"%s\" is not supported", provider.c_str())));
    }
    if (data_source.empty()) {
      throw CException(SqliteErrorText(kOpenFailed, SQLITE_CANTOPEN, "No database file specified"));
    }
    std::error_code error;
    const std::string path = std::filesystem::absolute(data_source, error).string();
    if (error) {
      throw CException(SqliteErrorText(kOpenFailed, SQLITE_CANTOPEN, error.message()));
    }

    stage("Opening connection");
    Connect(path);
    CheckTemplateSchema(connection_.get(), kOpenFailed);

    stage("Retrieving record count");
    const int32_t count = ReadRecordCount();

    stage("Allocating memory");
    ReserveRecords(PresizeCapacity(count));

    stage("Opening recordset in forward only mode");
    OpenReader();

    stage("Loading data");
    // The first 300 ms period starts with the announcement of the count.
    const auto announced = std::chrono::steady_clock::now();
    if (callback != nullptr) callback->Progress(false, count);
    LoadRows(callback, announced);

    stage("Opening recordset");
    CloseStatements();
    OpenInserter(kOpenFailed);

    stage("Done");
    provider_ = provider;
    data_source_ = path;
  } catch (...) {
    // Whatever ended the open (the library, a damaged row, the store), the program goes on
    // offline with an empty store rather than with a half-loaded database.
    if (callback != nullptr) {
      try {
        callback->SetStage("Error");
      } catch (...) {
      }
    }
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
}

void CFingerprintDatabase::Connect(const std::string& path) {
  if (IsJetDatabase(path)) {
    throw CException(SqliteErrorText(
        kOpenFailed, SQLITE_NOTADB,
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
    std::error_code error;
    const bool log_left = std::filesystem::exists(path + "-wal", error);
    rc = sqlite3_open_v2(ReadOnlyUri(path, !log_left).c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, OfdLockingVfsName());
  } else {
    // No SQLITE_OPEN_CREATE: a missing file is created from the template by the caller,
    // never as an empty file without the table.
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, OfdLockingVfsName());
  }
  connection_.reset(raw);
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
  sqlite3_extended_result_codes(connection_.get(), 1);
  sqlite3_busy_timeout(connection_.get(), kBusyTimeoutMs);
  if (read_only_) return;
  // A record reported as added must survive a crash and a power loss: every commit is
  // synced to the write-ahead log before AddRecord returns.
  rc = sqlite3_exec(connection_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
  rc = sqlite3_exec(connection_.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
}

int32_t CFingerprintDatabase::ReadRecordCount() {
  const SqliteStatement statement = Prepare(kCountSql, kOpenFailed);
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) Fail(kOpenFailed, rc);
  const sqlite3_int64 count = sqlite3_column_int64(statement.get(), 0);
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw CException(kReadFailed);
  return static_cast<int32_t>(count);
}

void CFingerprintDatabase::OpenReader() {
  reader_ = Prepare(kSelectSql, kOpenFailed);
  recordset_open_ = true;
}

void CFingerprintDatabase::LoadRows(IArcDBOpenCallback* callback,
                                    std::chrono::steady_clock::time_point last_report) {
  using Clock = std::chrono::steady_clock;
  sqlite3_stmt* const reader = reader_.get();
  int32_t loaded = 0;
  for (;;) {
    const int rc = sqlite3_step(reader);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(kOpenFailed, rc);
    if (callback != nullptr) {
      const Clock::time_point now = Clock::now();
      if (now - last_report > kProgressPeriod) {
        last_report = now;
        if (!callback->Progress(true, loaded)) break;
      }
    }

    // The file is outside input: every column must hold what the program writes there. A
    // row that does not is named by its ID, so that it can be found and mended.
    const int id_type = sqlite3_column_type(reader, 0);
    if (id_type != SQLITE_INTEGER || sqlite3_column_type(reader, 1) != SQLITE_BLOB ||
        sqlite3_column_type(reader, 2) != SQLITE_TEXT) {
      throw CException(kReadFailed + RowText(reader, id_type));
    }
    const sqlite3_int64 id = sqlite3_column_int64(reader, 0);
    const auto* features = static_cast<const uint8_t*>(sqlite3_column_blob(reader, 1));
    const int features_length = sqlite3_column_bytes(reader, 1);
    const auto* finger_id = reinterpret_cast<const char*>(sqlite3_column_text(reader, 2));
    const int finger_id_length = sqlite3_column_bytes(reader, 2);
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max() ||
        features_length < 0 || static_cast<uint32_t>(features_length) > kMaxFeaturesLength ||
        finger_id == nullptr || finger_id_length < 0 ||
        static_cast<uint32_t>(finger_id_length) > kMaxFingerIdLength) {
      throw CException(kReadFailed + RowText(reader, id_type));
    }
    try {
      // The whole blob must be exactly one valid features record before anything reads it.
      if (features == nullptr || features_length == 0 ||
          EngineCheck(FeaturesValidate(features, features_length)) != features_length) {
        EngineCheck(DACTYRA_E_FEATURES_FORMAT);
      }
      CFingerprintStore::AddRecord(static_cast<int32_t>(id), features,
                                   static_cast<uint32_t>(features_length), finger_id,
                                   static_cast<uint32_t>(finger_id_length));
    } catch (const CException& error) {
      throw CException(error.Message() + RowText(reader, id_type));
    }
    ++loaded;
  }
}

void CFingerprintDatabase::OpenInserter(const char* failure) {
  // Each is kept only when all three could be prepared.
  SqliteStatement inserter = Prepare(kInsertSql, failure);
  SqliteStatement begin = Prepare("BEGIN IMMEDIATE", failure);
  SqliteStatement commit = Prepare("COMMIT", failure);
  inserter_ = std::move(inserter);
  begin_ = std::move(begin);
  commit_ = std::move(commit);
  recordset_open_ = true;
}

void CFingerprintDatabase::CloseStatements() {
  reader_.reset();
  inserter_.reset();
  begin_.reset();
  commit_.reset();
  recordset_open_ = false;
}

int32_t CFingerprintDatabase::AddRecord(const uint8_t* features, uint32_t features_length,
                                        const std::string& finger_id) {
  // Other SQLite clients read the column as UTF-8, and some fail on the whole table at one
  // row that is not; offline records are held to the same rule, so that both modes agree.
  if (!IsUtf8(finger_id)) {
    throw CException(FormatText("%s\nThe finger ID \"%s\" is not UTF-8 text", kAddFailed,
                                EscapeControlCharacters(EscapeInvalidUtf8(finger_id)).c_str()));
  }
  const int32_t index = CFingerprintStore::AddRecord(0, features, features_length, finger_id.data(),
                                                     static_cast<uint32_t>(finger_id.size()));
  if (!IsConnected()) return index;
  try {
    if (read_only_) FailReadOnly(kAddFailed);
    SetRecordId(index, WriteRow(index));
  } catch (...) {
    // Only what the table holds stays in memory: a record kept without its row would answer
    // later images of the finger as their duplicate, with record ID 0, and vanish at exit.
    RemoveLastRecord();
    throw;
  }
  return index;
}

int32_t CFingerprintDatabase::WriteRow(int32_t index) {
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
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection, rc));

  const std::string finger_id = GetFingerId(index);
  sqlite3_bind_blob(inserter_.get(), 1, GetFeatures(index),
                    static_cast<int>(GetFeaturesLength(index)), SQLITE_STATIC);
  sqlite3_bind_text(inserter_.get(), 2, finger_id.data(), static_cast<int>(finger_id.size()),
                    SQLITE_STATIC);
  rc = sqlite3_step(inserter_.get());
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection, rc));
  const sqlite3_int64 id = sqlite3_last_insert_rowid(connection);
  sqlite3_reset(inserter_.get());
  if (id < 1 || id > std::numeric_limits<int32_t>::max()) {
    abandon(SqliteErrorText(kAddFailed, SQLITE_FULL, "The record ID would not fit in 32 bits"));
  }
  rc = sqlite3_step(commit_.get());
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection, rc));
  return static_cast<int32_t>(id);
}

void CFingerprintDatabase::Clear() {
  ClearRecords();
  if (!IsConnected()) return;
  if (read_only_) FailReadOnly(kClearFailed);
  CloseStatements();
  const int rc = sqlite3_exec(connection_.get(), kDeleteSql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(kClearFailed, rc);
  OpenInserter(kClearFailed);
}

void CFingerprintDatabase::Close() {
  ClearRecords();
  CloseStatements();
  std::string failure;
  if (connection_ != nullptr) {
    const int rc = sqlite3_close(connection_.get());
    if (rc == SQLITE_OK) {
      static_cast<void>(connection_.release());
    } else {
      // The handle closes it once nothing holds it any more.
      failure = SqliteErrorText(kCloseFailed, connection_.get(), rc);
    }
  }
  connection_.reset();
  read_only_ = false;
  provider_.clear();
  data_source_.clear();
  if (!failure.empty()) throw CException(failure);
}

}  // namespace dactyra
