// The fingerprint database: the in-memory record store together with the table the records
// outlive the program in, an SQLite file or a PostgreSQL server (the providers). Opening
// loads the whole table into the store; every record added while connected is written to
// the table at once; working offline keeps records in memory only, with record ID 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "database/database_provider.h"
#include "database/fingerprint_store.h"
#include "database/open_callback.h"

namespace dactyra {

class CPostgreSqlProvider;

// The provider that serves data_source: "PostgreSQL" for a postgresql:// or postgres://
// URI, else the one named (empty: SQLite).
std::string DatabaseProviderOf(const std::string& provider, const std::string& data_source);

class CFingerprintDatabase : public CFingerprintStore {
 public:
  static constexpr const char* kProvider = "SQLite";
  static constexpr const char* kPostgreSqlProvider = "PostgreSQL";
  static constexpr const char* kTableName = "Fingerprints";

  CFingerprintDatabase();
  // Closes, ignoring errors.
  ~CFingerprintDatabase() override;

  // Closes whatever is open, connects through the provider ("SQLite": data_source is a
  // file; "PostgreSQL": a libpq connection string or URI) and loads the whole table into the
  // store. User ID and password are not used: a server's password comes from libpq's
  // password or service file. An SQLite file that can not be written here (the file or its
  // folder is read-only) is opened read-only, without creating anything beside it: records
  // can be read and matched, and adding or clearing fails saying why. Raises "Can not open
  // database" with the details (for a damaged row, with its record ID); the database is
  // then closed and the store empty.
  void Open(const std::string& provider, const std::string& data_source, const std::string& user_id,
            const std::string& password, IArcDBOpenCallback* callback);

  // Adds to the store and, when connected, to the table (durably: the record is on disk when
  // this returns). Returns the record index. A failed write raises "Can not add record to
  // the database" with the details; the store is then as it was. While the connection is
  // lost nothing is added. A finger ID that is not UTF-8 is refused.
  int32_t AddRecord(const uint8_t* features, uint32_t features_length,
                    const std::string& finger_id);

  // Empties the store and, when connected, deletes every row ("Can not clear database").
  void Clear();
  // Empties the store and disconnects ("Can not close database").
  void Close();

  // Open and the connection not lost.
  bool IsConnected() const;
  // Connected to a file this program may not write: adding and clearing fail.
  bool IsReadOnly() const;
  // The server went away after the open: nothing can be added until Reconnect succeeds.
  bool IsConnectionLost() const;
  bool Reconnect();
  const std::string& GetProvider() const { return provider_name_; }
  // The open database file's absolute path or the server's connection string without its
  // password; empty when offline.
  const std::string& GetDataSource() const { return data_source_; }

  // Before Open: a server's missing table is created (as the template holds it) only when
  // allowed. A missing SQLite file is the caller's to create from the template.
  void SetCreateMissingTable(bool create) { create_missing_table_ = create; }
  // Before Open: false leaves the rows on the server (identification runs there); the
  // store then holds only the records added since.
  void SetLoadRecords(bool load) { load_records_ = load; }
  bool LoadsRecords() const { return load_records_; }
  // The records in the database: the store's count, or the server's when the rows stay
  // there.
  int32_t GetDatabaseRecordCount() const;

  // The PostgreSQL connection for work the server does itself; null for other providers
  // and when offline.
  CPostgreSqlProvider* Server() const;

  // Writes the template database (an empty Fingerprints table with its indexes) to path,
  // replacing any file there.
  static void CreateFromTemplate(const std::string& path);

  // The capacity the all-records array gets for a table of `count` rows.
  static int32_t PresizeCapacity(int32_t count);

 private:
  void LoadRows(IArcDBOpenCallback* callback, std::chrono::steady_clock::time_point last_report);
  // The loaded records prepared for identification with the global context's parameters, on
  // every core.
  void PrepareLoadedRecords();

  std::unique_ptr<CDatabaseProvider> provider_;
  bool connected_ = false;
  bool create_missing_table_ = true;
  bool load_records_ = true;
  int32_t server_count_ = 0;
  std::string provider_name_;
  std::string data_source_;
};

}  // namespace dactyra
