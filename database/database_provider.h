// What the fingerprint database asks of the place its records outlive the program in: a
// connection, the row count, the rows in order of their IDs, one row added with the ID the
// store gives it, every row deleted. The database runs the stages of an open, the checks of
// every row read and the record store; a provider only moves rows. Each call raises the
// program's exception, its text the operation's message (given by the caller) followed by
// the provider's details.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

// One row as read, valid until the next read. The ID is 64-bit so that a value the record
// ID can not hold is seen and refused rather than cut.
struct ProviderRow {
  int64_t id = 0;
  const uint8_t* features = nullptr;
  uint32_t features_length = 0;
  const char* finger_id = nullptr;
  uint32_t finger_id_length = 0;
};

class CDatabaseProvider {
 public:
  virtual ~CDatabaseProvider() = default;

  // Connects to data_source; with create_missing, a missing table is created as the
  // template holds it. failure: the open's message.
  virtual void Connect(const std::string& data_source, bool create_missing,
                       const std::string& failure) = 0;
  virtual int32_t CountRecords(const std::string& failure) = 0;
  // The rows of the table in order of their IDs, read forward once.
  virtual void StartReading(const std::string& failure) = 0;
  // false after the last row. A row whose columns do not hold what the program writes
  // raises read_failure followed by the row's record ID.
  virtual bool ReadRow(ProviderRow& row, const std::string& failure,
                       const std::string& read_failure) = 0;
  // Ends the reading (also when it was stopped early) and readies adding.
  virtual void StartWriting(const std::string& failure) = 0;
  // Writes one row durably and returns its new record ID.
  virtual int32_t InsertRow(const uint8_t* features, uint32_t features_length,
                            const std::string& finger_id, const std::string& failure) = 0;
  virtual void DeleteRows(const std::string& failure) = 0;
  // Releases the connection; failures raise after everything has been released.
  virtual void Disconnect(const std::string& failure) = 0;

  // The table can be read but not written here.
  virtual bool IsReadOnly() const { return false; }
  // The connection broke after it was made (the server went away): the provider is of no
  // use until Reconnect succeeds.
  virtual bool IsConnectionLost() const { return false; }
  virtual bool Reconnect() { return false; }
  // The data source as shown to the user and written to files: never with a password.
  virtual std::string DisplayedDataSource() const = 0;
};

}  // namespace dactyra
