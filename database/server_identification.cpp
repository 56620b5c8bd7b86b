#include "database/server_identification.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/exception.h"
#include "base/text.h"
#include "database/fingerprint_database.h"
#include "database/fingerprint_store.h"
#include "database/postgresql_provider.h"

namespace dactyra {

namespace {

const char kIdentifyFailed[] = "Can not identify on the server";
const char kIdentifySql[] =
    "SELECT record_id, finger_id, g, result, similarity, compared, id_found "
    "FROM dactyra_identify($1, $2, $3, $4, $5, $6, $7)";
constexpr int kColumns = 7;
constexpr int kPollMs = 300;

// A decimal integer of the server's answer, whole and in range.
int64_t ReadInteger(const char* text, int64_t low, int64_t high) {
  if (text == nullptr || *text == '\0') throw CException("an integer is missing");
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) {
    throw CException("\"" + EscapeControlCharacters(text) + "\" is not an integer in range");
  }
  return value;
}

bool ReadBoolean(const char* text) {
  if (text != nullptr && std::strcmp(text, "t") == 0) return true;
  if (text != nullptr && std::strcmp(text, "f") == 0) return false;
  throw CException("a boolean is missing");
}

std::string IntegerArray(const std::vector<int32_t>& values) {
  std::string text = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ",";
    text += std::to_string(values[i]);
  }
  return text + "}";
}

}  // namespace

ServerIdentificationAnswer ReadIdentificationRows(
    const std::vector<std::vector<const char*>>& rows) {
  ServerIdentificationAnswer answer;
  if (rows.empty()) throw CException("the answer has no closing row");
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<const char*>& row = rows[r];
    if (row.size() != kColumns) throw CException("a row of the answer has the wrong columns");
    const bool closing = row[0] == nullptr;
    if (closing != (r + 1 == rows.size())) {
      throw CException("the closing row is not the last one");
    }
    if (closing) {
      answer.compared = ReadInteger(row[5], 0, INT32_MAX);
      answer.id_found = ReadBoolean(row[6]);
      break;
    }
    ServerCandidate candidate;
    candidate.record_id = static_cast<int32_t>(ReadInteger(row[0], INT32_MIN, INT32_MAX));
    if (row[1] == nullptr || std::strlen(row[1]) > kMaxFingerIdLength) {
      throw CException("a finger ID of the answer is missing or too long");
    }
    candidate.finger_id = row[1];
    candidate.g = static_cast<int32_t>(ReadInteger(row[2], 0, 255));
    candidate.result = static_cast<int32_t>(ReadInteger(row[3], INT32_MIN, INT32_MAX));
    candidate.similarity = static_cast<int32_t>(ReadInteger(row[4], INT32_MIN, INT32_MAX));
    answer.listed.push_back(std::move(candidate));
  }
  if (static_cast<int64_t>(answer.listed.size()) > answer.compared) {
    throw CException("the answer lists more records than were compared");
  }
  return answer;
}

ServerIdentificationAnswer IdentifyOnServer(CFingerprintDatabase& database,
                                            const ServerIdentificationRequest& request,
                                            const std::function<bool()>& keep_going) {
  CPostgreSqlProvider* const server = database.Server();
  if (server == nullptr || database.IsConnectionLost()) {
    throw CException(std::string(kIdentifyFailed) +
                     "\nThe database is not connected to a PostgreSQL server");
  }
  pg_conn* const connection = server->Connection();
  const std::string use_g = request.use_g ? "t" : "f";
  const std::string percent = std::to_string(request.percent);
  const std::string match_all = request.match_all ? "t" : "f";
  const std::string all_rows = request.all_rows ? "t" : "f";
  const std::string parameters = IntegerArray(request.parameters);
  const char* values[kColumns] = {reinterpret_cast<const char*>(request.probe.data()),
                                  request.finger_id.c_str(),
                                  use_g.c_str(),
                                  percent.c_str(),
                                  match_all.c_str(),
                                  all_rows.c_str(),
                                  parameters.c_str()};
  const int lengths[kColumns] = {static_cast<int>(request.probe.size()), 0, 0, 0, 0, 0, 0};
  const int formats[kColumns] = {1, 0, 0, 0, 0, 0, 0};
  const Oid types[kColumns] = {
      17 /* bytea */, 25 /* text */, 16 /* bool */, 23 /* int4 */, 16, 16, 1007 /* int4[] */};
  if (PQsendQueryParams(connection, kIdentifySql, kColumns, types, values, lengths, formats, 0) !=
      1) {
    server->Failed(kIdentifyFailed, nullptr);
  }

  // The server may work for seconds: the caller is asked between waits whether to go on.
  bool cancelled = false;
  while (PQisBusy(connection)) {
    pollfd wait = {PQsocket(connection), POLLIN, 0};
    const int ready = ::poll(&wait, 1, kPollMs);
    if (ready < 0 && errno != EINTR) server->Failed(kIdentifyFailed, nullptr);
    if (ready > 0 && PQconsumeInput(connection) != 1) server->Failed(kIdentifyFailed, nullptr);
    if (ready == 0 && !cancelled && !keep_going()) {
      cancelled = true;
      char error[256];
      if (PGcancel* cancel = PQgetCancel(connection)) {
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
      }
    }
  }
  PgResult result(PQgetResult(connection));
  // Whatever else comes (nothing, for one statement) is drained so that the connection is
  // ready for the next statement.
  while (PgResult(PQgetResult(connection)) != nullptr) {
  }
  if (cancelled && (result == nullptr || PQresultStatus(result.get()) != PGRES_TUPLES_OK)) {
    ServerIdentificationAnswer stopped;
    stopped.stopped = true;
    return stopped;
  }
  if (result == nullptr || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    server->Failed(kIdentifyFailed, result.get());
  }
  if (PQnfields(result.get()) != kColumns) {
    throw CException(std::string(kIdentifyFailed) + "\nThe server's answer has the wrong columns");
  }
  std::vector<std::vector<const char*>> rows(static_cast<size_t>(PQntuples(result.get())));
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    for (int c = 0; c < kColumns; ++c) {
      rows[r].push_back(PQgetisnull(result.get(), r, c) ? nullptr : PQgetvalue(result.get(), r, c));
    }
  }
  try {
    ServerIdentificationAnswer answer = ReadIdentificationRows(rows);
    answer.stopped = cancelled;
    return answer;
  } catch (const CException& error) {
    throw CException(std::string(kIdentifyFailed) +
                     "\nThe server's answer can not be read: " + error.Message());
  }
}

}  // namespace dactyra
