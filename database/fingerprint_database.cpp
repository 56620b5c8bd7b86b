#include "database/fingerprint_database.h"

#include <sqlite3.h>

#include <chrono>
#include <limits>
#include <new>

#include "base/exception.h"
#include "base/text.h"
#include "dactyra/engine.h"
#include "database/connection_string.h"
#include "database/postgresql_provider.h"
#include "database/sqlite_error.h"
#include "database/sqlite_provider.h"
#include "facade/engine_facade.h"

namespace dactyra {

namespace {

const char kOpenFailed[] = "Can not open database";
const char kReadFailed[] = "Can not open database\nError reading data";
const char kAddFailed[] = "Can not add record to the database";
const char kClearFailed[] = "Can not clear database";
const char kCloseFailed[] = "Can not close database";

constexpr auto kProgressPeriod = std::chrono::milliseconds(300);

std::string RowText(int64_t id) {
  return FormatText("\nRecord ID: %lld", static_cast<long long>(id));
}

}  // namespace

std::string DatabaseProviderOf(const std::string& provider, const std::string& data_source) {
  if (IsPostgreSqlUri(data_source)) return CFingerprintDatabase::kPostgreSqlProvider;
  return provider.empty() ? CFingerprintDatabase::kProvider : provider;
}

CFingerprintDatabase::CFingerprintDatabase() = default;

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

void CFingerprintDatabase::Open(const std::string& provider, const std::string& data_source,
                                const std::string& /*user_id*/, const std::string& /*password*/,
                                IArcDBOpenCallback* callback) {
  Close();
  const auto stage = [callback](const char* text) {
    if (callback != nullptr) callback->SetStage(text);
  };
  try {
    // User ID and password are not passed on: a server's password comes from libpq's
    // password or service file, never from the program's settings.
    if (provider == kProvider) {
      provider_ = std::make_unique<CSqliteProvider>();
    } else if (provider == kPostgreSqlProvider) {
      provider_ = std::make_unique<CPostgreSqlProvider>();
    } else {
      throw CException(
          SqliteErrorText(kOpenFailed, SQLITE_CANTOPEN,
                          FormatText("Provider \"%s\" is not supported", provider.c_str())));
    }

    stage("Opening connection");
    provider_->Connect(data_source, create_missing_table_, kOpenFailed);
    connected_ = true;

    stage("Retrieving record count");
    const int32_t count = provider_->CountRecords(kOpenFailed);
    server_count_ = count;

    if (load_records_) {
      stage("Allocating memory");
      ReserveRecords(PresizeCapacity(count));

      stage("Opening recordset in forward only mode");
      provider_->StartReading(kOpenFailed);

      stage("Loading data");
      // The first 300 ms period starts with the announcement of the count.
      const auto announced = std::chrono::steady_clock::now();
      if (callback != nullptr) callback->Progress(false, count);
      LoadRows(callback, announced);
    }

    stage("Opening recordset");
    provider_->StartWriting(kOpenFailed);
    if (load_records_) PrepareLoadedRecords();

    stage("Done");
    provider_name_ = provider;
    data_source_ = provider_->DisplayedDataSource();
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

void CFingerprintDatabase::PrepareLoadedRecords() {
  // Identification prepares what it lacks itself: without memory for it now, the records load
  // all the same.
  try {
    PreparedCandidates(nullptr, PreparationThreadCount());
  } catch (const std::bad_alloc&) {
  }
}

void CFingerprintDatabase::LoadRows(IArcDBOpenCallback* callback,
                                    std::chrono::steady_clock::time_point last_report) {
  using Clock = std::chrono::steady_clock;
  int32_t loaded = 0;
  ProviderRow row;
  while (provider_->ReadRow(row, kOpenFailed, kReadFailed)) {
    if (callback != nullptr) {
      const Clock::time_point now = Clock::now();
      if (now - last_report > kProgressPeriod) {
        last_report = now;
        if (!callback->Progress(true, loaded)) break;
      }
    }
    // The rows are outside input: every column must hold what the program writes there. A
    // row that does not is named by its ID, so that it can be found and mended.
    if (row.id < std::numeric_limits<int32_t>::min() ||
        row.id > std::numeric_limits<int32_t>::max() || row.features_length > kMaxFeaturesLength ||
        row.finger_id == nullptr || row.finger_id_length > kMaxFingerIdLength) {
      throw CException(kReadFailed + RowText(row.id));
    }
    try {
      // The whole blob must be exactly one valid features record before anything reads it.
      if (row.features == nullptr || row.features_length == 0 ||
          EngineCheck(FeaturesValidate(row.features, static_cast<int32_t>(row.features_length))) !=
              static_cast<int32_t>(row.features_length)) {
        EngineCheck(DACTYRA_E_FEATURES_FORMAT);
      }
      CFingerprintStore::AddRecord(static_cast<int32_t>(row.id), row.features, row.features_length,
                                   row.finger_id, row.finger_id_length);
    } catch (const CException& error) {
      throw CException(error.Message() + RowText(row.id));
    }
    ++loaded;
  }
}

int32_t CFingerprintDatabase::AddRecord(const uint8_t* features, uint32_t features_length,
                                        const std::string& finger_id) {
  // Other SQLite clients read the column as UTF-8, and some fail on the whole table at one
  // row that is not; offline records are held to the same rule, so that both modes agree.
  if (!IsUtf8(finger_id)) {
    throw CException(FormatText("%s\nThe finger ID \"%s\" is not UTF-8 text", kAddFailed,
                                EscapeControlCharacters(EscapeInvalidUtf8(finger_id)).c_str()));
  }
  if (IsConnectionLost()) {
    throw CException(std::string(kAddFailed) +
                     "\nThe connection to the database is lost; nothing is stored until it is "
                     "restored");
  }
  const int32_t index = CFingerprintStore::AddRecord(0, features, features_length, finger_id.data(),
                                                     static_cast<uint32_t>(finger_id.size()));
  ++server_count_;
  if (!IsConnected()) return index;
  const std::string stored = GetFingerId(index);
  try {
    SetRecordId(index, provider_->InsertRow(GetFeatures(index), GetFeaturesLength(index), stored,
                                            kAddFailed));
  } catch (...) {
    // Only what the table holds stays in memory: a record kept without its row would answer
    // later images of the finger as their duplicate, with record ID 0, and vanish at exit.
    RemoveLastRecord();
    --server_count_;
    throw;
  }
  return index;
}

void CFingerprintDatabase::Clear() {
  ClearRecords();
  server_count_ = 0;
  if (!IsConnected()) return;
  provider_->DeleteRows(kClearFailed);
}

void CFingerprintDatabase::Close() {
  ClearRecords();
  server_count_ = 0;
  std::unique_ptr<CDatabaseProvider> provider = std::move(provider_);
  connected_ = false;
  provider_name_.clear();
  data_source_.clear();
  if (provider != nullptr) provider->Disconnect(kCloseFailed);
}

bool CFingerprintDatabase::IsConnected() const {
  return connected_ && !IsConnectionLost();
}

bool CFingerprintDatabase::IsReadOnly() const {
  return provider_ != nullptr && provider_->IsReadOnly();
}

bool CFingerprintDatabase::IsConnectionLost() const {
  return connected_ && provider_ != nullptr && provider_->IsConnectionLost();
}

bool CFingerprintDatabase::Reconnect() {
  return provider_ != nullptr && provider_->Reconnect();
}

CPostgreSqlProvider* CFingerprintDatabase::Server() const {
  return connected_ ? dynamic_cast<CPostgreSqlProvider*>(provider_.get()) : nullptr;
}

int32_t CFingerprintDatabase::GetDatabaseRecordCount() const {
  return load_records_ ? GetRecordCount() : server_count_;
}

}  // namespace dactyra
