// The PostgreSQL provider: the table Fingerprints on a server shared by many stations,
// reached through libpq with a connection string or URI. The server gives the record IDs, so
// stations enrolling at once never collide. The password is never taken from the program:
// libpq reads it from its password or service file (PGPASSFILE, PGSERVICE), or from the
// connection string, and it is taken out of everything shown or written.
#pragma once

#include <memory>
#include <string>

#include "database/database_provider.h"

struct pg_conn;
struct pg_result;

namespace dactyra {

struct PgConnectionCloser {
  void operator()(pg_conn* connection) const;
};
using PgConnection = std::unique_ptr<pg_conn, PgConnectionCloser>;

struct PgResultClearer {
  void operator()(pg_result* result) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultClearer>;

// "%s\nPostgreSQL error:\n\tCode = %s\n\tCode meaning = %s\n\tSource = PostgreSQL\n\t
// Description = %s": the operation's message, the SQLSTATE of result (or of the connection's
// failure), and libpq's message with the password of the connection taken out.
std::string PostgreSqlErrorText(const std::string& message, const pg_result* result,
                                const pg_conn* connection, const std::string& password);

class CPostgreSqlProvider : public CDatabaseProvider {
 public:
  CPostgreSqlProvider();
  ~CPostgreSqlProvider() override;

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

  bool IsConnectionLost() const override { return lost_; }
  bool Reconnect() override;
  std::string DisplayedDataSource() const override { return displayed_; }

  // The open connection, for work the server does itself (identification); the caller
  // reports a failure through Failed so that a lost connection is noticed.
  pg_conn* Connection() const { return connection_.get(); }
  [[noreturn]] void Failed(const std::string& message, const pg_result* result);
  // The text libpq would give with the password taken out.
  std::string ErrorText(const std::string& message, const pg_result* result) const;

 private:
  // Runs a statement without parameters; a failure raises `failure` with the details.
  PgResult Execute(const char* sql, const std::string& failure, int expected_status);
  void PrepareSession(const std::string& failure);
  void MakeTable(bool create_missing, const std::string& failure);

  PgConnection connection_;
  std::string displayed_;
  // Kept only to take it out of libpq's messages, which can quote the connection string.
  std::string password_;
  bool in_transaction_ = false;
  bool lost_ = false;
  // The batch of rows being read and the next row in it.
  PgResult batch_;
  int batch_row_ = 0;
};

}  // namespace dactyra
