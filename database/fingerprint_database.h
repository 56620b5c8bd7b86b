// The fingerprint database: the in-memory record store together with the SQLite file the
// records outlive the program in. Opening loads the whole table into the store; every record
// added while connected is written to the table at once; working offline keeps records in
// memory only, with record ID 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "database/fingerprint_store.h"
#include "database/open_callback.h"
#include "database/sqlite_handles.h"

namespace dactyra {

class CFingerprintDatabase : public CFingerprintStore {
 public:
  static constexpr const char* kProvider = "SQLite";
  static constexpr const char* kTableName = "Fingerprints";

  CFingerprintDatabase() = default;
  // Closes, ignoring errors.
  ~CFingerprintDatabase() override;

  // Closes whatever is open, connects to the database file data_source (provider
  // "SQLite"; user ID and password are not used by SQLite) and loads the whole table into
  // the store. A file that can not be written here (the file or its folder is read-only) is
  // opened read-only, without creating anything beside it: records can be read and matched,
  // and adding or clearing fails saying why. Raises "Can not open database" with the details
  // (for a damaged row, with its record ID); the database is then closed and the store empty.
  void Open(const std::string& provider, const std::string& data_source, const std::string& user_id,
            const std::string& password, IArcDBOpenCallback* callback);

  // Adds to the store and, when connected, to the table (durably: the record is on disk when
  // this returns). Returns the record index. A failed write raises "Can not add record to
  // the database" with the details; the store is then as it was.
  int32_t AddRecord(const uint8_t* features, uint32_t features_length,
                    const std::string& finger_id);

  // Empties the store and, when connected, deletes every row ("Can not clear database").
  void Clear();
  // Empties the store and disconnects ("Can not close database").
  void Close();

  bool IsConnected() const { return recordset_open_; }
  // Connected to a file this program may not write: adding and clearing fail.
  bool IsReadOnly() const { return read_only_; }
  const std::string& GetProvider() const { return provider_; }
  // The open database file's absolute path; empty when offline.
  const std::string& GetDataSource() const { return data_source_; }

  // Writes the template database (an empty Fingerprints table with its indexes) to path,
  // replacing any file there.
  static void CreateFromTemplate(const std::string& path);

  // The capacity the all-records array gets for a table of `count` rows.
  static int32_t PresizeCapacity(int32_t count);

 private:
  void Connect(const std::string& path);
  int32_t ReadRecordCount();
  void OpenReader();
  void LoadRows(IArcDBOpenCallback* callback, std::chrono::steady_clock::time_point last_report);
  void OpenInserter(const char* failure);
  void CloseStatements();
  int32_t WriteRow(int32_t index);
  [[noreturn]] void Fail(const std::string& message, int code) const;
  [[noreturn]] void FailReadOnly(const std::string& message) const;
  SqliteStatement Prepare(const char* sql, const char* failure);

  SqliteConnection connection_;
  // The forward-only reader used while loading, then the insert statement through which
  // records are added: open means connected, as a recordset would.
  SqliteStatement reader_;
  SqliteStatement inserter_;
  SqliteStatement begin_;
  SqliteStatement commit_;
  bool recordset_open_ = false;
  bool read_only_ = false;
  std::string provider_;
  std::string data_source_;
};

}  // namespace dactyra
