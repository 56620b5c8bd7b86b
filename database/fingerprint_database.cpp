#include "database/fingerprint_database.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "facade/engine_facade.h"
#include "dactyra/engine.h"
#include "database/sqlite_error.h"
#include "base/exception.h"
#include "base/text.h"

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
  throw CException(SqliteErrorText(message, connection_, code));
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
  // No SQLITE_OPEN_CREATE: a missing file is created from the template by the caller, never
  // as an empty file without the table.
  const int rc = sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE, nullptr);
  connection_open_ = connection_ != nullptr;
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
  sqlite3_extended_result_codes(connection_, 1);
  sqlite3_busy_timeout(connection_, kBusyTimeoutMs);
  // A record reported as added must survive a crash and a power loss: every commit is
  // synced to the write-ahead log before AddRecord returns.
  int rc2 = sqlite3_exec(connection_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc2 != SQLITE_OK) Fail(kOpenFailed, rc2);
  rc2 = sqlite3_exec(connection_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  if (rc2 != SQLITE_OK) Fail(kOpenFailed, rc2);
}

int32_t CFingerprintDatabase::ReadRecordCount() {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(connection_, kCountSql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
  rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW) {
    const std::string text = SqliteErrorText(kOpenFailed, connection_, rc);
    sqlite3_finalize(statement);
    throw CException(text);
  }
  const sqlite3_int64 count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) throw CException(kReadFailed);
  return static_cast<int32_t>(count);
}

void CFingerprintDatabase::OpenReader() {
  const int rc = sqlite3_prepare_v2(connection_, kSelectSql, -1, &reader_, nullptr);
  if (rc != SQLITE_OK) Fail(kOpenFailed, rc);
  recordset_open_ = true;
}

void CFingerprintDatabase::LoadRows(IArcDBOpenCallback* callback,
                                    std::chrono::steady_clock::time_point last_report) {
  using Clock = std::chrono::steady_clock;
  int32_t loaded = 0;
  for (;;) {
    const int rc = sqlite3_step(reader_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(kOpenFailed, rc);
    if (callback != nullptr) {
      const Clock::time_point now = Clock::now();
      if (now - last_report > kProgressPeriod) {
        last_report = now;
        if (!callback->Progress(true, loaded)) break;
      }
    }

    // The file is outside input: every column must hold what the program writes there.
    if (sqlite3_column_type(reader_, 0) != SQLITE_INTEGER ||
        sqlite3_column_type(reader_, 1) != SQLITE_BLOB ||
        sqlite3_column_type(reader_, 2) != SQLITE_TEXT) {
      throw CException(kReadFailed);
    }
    const sqlite3_int64 id = sqlite3_column_int64(reader_, 0);
    const auto* features = static_cast<const uint8_t*>(sqlite3_column_blob(reader_, 1));
    const int features_length = sqlite3_column_bytes(reader_, 1);
    const auto* finger_id = reinterpret_cast<const char*>(sqlite3_column_text(reader_, 2));
    const int finger_id_length = sqlite3_column_bytes(reader_, 2);
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max() ||
        features_length < 0 || static_cast<uint32_t>(features_length) > kMaxFeaturesLength ||
        finger_id == nullptr || finger_id_length < 0 ||
        static_cast<uint32_t>(finger_id_length) > kMaxFingerIdLength) {
      throw CException(kReadFailed);
    }
    // The whole blob must be exactly one valid features record before anything reads it.
    if (features == nullptr || features_length == 0 ||
        EngineCheck(FeaturesValidate(features, features_length)) != features_length) {
      EngineCheck(DACTYRA_E_FEATURES_FORMAT);
    }
    CFingerprintStore::AddRecord(static_cast<int32_t>(id), features,
                                 static_cast<uint32_t>(features_length), finger_id,
                                 static_cast<uint32_t>(finger_id_length));
    ++loaded;
  }
}

void CFingerprintDatabase::OpenInserter(const char* failure) {
  int rc = sqlite3_prepare_v2(connection_, kInsertSql, -1, &inserter_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(connection_, "BEGIN IMMEDIATE", -1, &begin_, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(connection_, "COMMIT", -1, &commit_, nullptr);
  if (rc != SQLITE_OK) {
    const std::string text = SqliteErrorText(failure, connection_, rc);
    CloseStatements();
    throw CException(text);
  }
  recordset_open_ = true;
}

void CFingerprintDatabase::CloseStatements() {
  for (sqlite3_stmt** statement : {&reader_, &inserter_, &begin_, &commit_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  recordset_open_ = false;
}

int32_t CFingerprintDatabase::AddRecord(const uint8_t* features, uint32_t features_length,
                                        const std::string& finger_id) {
  const int32_t index = CFingerprintStore::AddRecord(0, features, features_length, finger_id.data(),
                                                     static_cast<uint32_t>(finger_id.size()));
  if (!IsConnected()) return index;
  SetRecordId(index, WriteRow(index));
  return index;
}

int32_t CFingerprintDatabase::WriteRow(int32_t index) {
  // The row goes in its own transaction so that an ID beyond the 32-bit record ID can be
  // taken back before anything is committed.
  const auto abandon = [this](const std::string& text) {
    sqlite3_reset(inserter_);
    sqlite3_clear_bindings(inserter_);
    sqlite3_reset(commit_);
    if (!sqlite3_get_autocommit(connection_)) {
      sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw CException(text);
  };
  int rc = sqlite3_step(begin_);
  sqlite3_reset(begin_);
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection_, rc));

  const std::string finger_id = GetFingerId(index);
  sqlite3_bind_blob(inserter_, 1, GetFeatures(index), static_cast<int>(GetFeaturesLength(index)),
                    SQLITE_STATIC);
  sqlite3_bind_text(inserter_, 2, finger_id.data(), static_cast<int>(finger_id.size()),
                    SQLITE_STATIC);
  rc = sqlite3_step(inserter_);
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection_, rc));
  const sqlite3_int64 id = sqlite3_last_insert_rowid(connection_);
  sqlite3_reset(inserter_);
  sqlite3_clear_bindings(inserter_);
  if (id < 1 || id > std::numeric_limits<int32_t>::max()) {
    abandon(SqliteErrorText(kAddFailed, SQLITE_FULL, "The record ID would not fit in 32 bits"));
  }
  rc = sqlite3_step(commit_);
  sqlite3_reset(commit_);
  if (rc != SQLITE_DONE) abandon(SqliteErrorText(kAddFailed, connection_, rc));
  return static_cast<int32_t>(id);
}

void CFingerprintDatabase::Clear() {
  ClearRecords();
  if (!IsConnected()) return;
  CloseStatements();
  const int rc = sqlite3_exec(connection_, kDeleteSql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(kClearFailed, rc);
  OpenInserter(kClearFailed);
}

void CFingerprintDatabase::Close() {
  ClearRecords();
  CloseStatements();
  std::string failure;
  if (connection_open_) {
    const int rc = sqlite3_close(connection_);
    if (rc != SQLITE_OK) {
      failure = SqliteErrorText(kCloseFailed, connection_, rc);
      sqlite3_close_v2(connection_);
    }
  }
  connection_ = nullptr;
  connection_open_ = false;
  provider_.clear();
  data_source_.clear();
  if (!failure.empty()) throw CException(failure);
}

}  // namespace dactyra
