// The SQLite provider: the database file beside the program (or wherever the settings name
// it), created from the template by the caller, opened read-only when it can not be written.
#pragma once

#include <string>

#include "database/database_provider.h"
#include "database/sqlite_handles.h"

namespace dactyra {

class CSqliteProvider : public CDatabaseProvider {
 public:
  ~CSqliteProvider() override;

  // data_source: the file's path. create_missing is not used: a missing file is created
  // from the template by the caller, never as an empty file without the table.
  void Connect(const std::string& data_source, bool create_missing,
               const std::string& failure) override;
  int32_t CountRecords(const std::string& failure) override;
  void StartReading(const std::string& failure) override;
  bool ReadRow(ProviderRow& row, const std::string& failure,
               const std::string& read_failure) override;
  void StartWriting(const std::string& failure) override;
  int32_t InsertRow(const uint8_t* features, uint32_t features_length, const std::string& finger_id,
                    const std::string& failure) override;
  void DeleteRows(const std::string& failure) override;
  void Disconnect(const std::string& failure) override;

  bool IsReadOnly() const override { return read_only_; }
  std::string DisplayedDataSource() const override { return path_; }

 private:
  void CloseStatements();
  [[noreturn]] void Fail(const std::string& message, int code) const;
  [[noreturn]] void FailReadOnly(const std::string& message) const;
  SqliteStatement Prepare(const char* sql, const std::string& failure);

  SqliteConnection connection_;
  // The forward-only reader used while loading, then the insert statement through which
  // records are added.
  SqliteStatement reader_;
  SqliteStatement inserter_;
  SqliteStatement begin_;
  SqliteStatement commit_;
  bool read_only_ = false;
  std::string path_;
};

}  // namespace dactyra
