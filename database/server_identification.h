// Identification on the PostgreSQL server the database is connected to (dactyra_identify of
// the program's extension), so that a station need not hold the gallery: the records listed,
// how many were compared and whether one had the probe's finger ID, exactly as the station's
// own identification would give them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dactyra {

class CFingerprintDatabase;

struct ServerCandidate {
  int32_t record_id = 0;
  std::string finger_id;
  int32_t g = 0;
  int32_t result = 0;  // the engine's identification step: >= 0 matched, -1 not, else an error
  int32_t similarity = 0;
};

struct ServerIdentificationRequest {
  std::vector<uint8_t> probe;
  // As the store keeps finger IDs.
  std::string finger_id;
  bool use_g = true;
  int32_t percent = 100;
  bool match_all = false;
  // Every compared record listed, not only the matches.
  bool all_rows = false;
  // The engine parameters (EngineParameterSnapshot).
  std::vector<int32_t> parameters;
};

struct ServerIdentificationAnswer {
  std::vector<ServerCandidate> listed;  // in the order the records were compared
  int64_t compared = 0;
  bool id_found = false;
  bool stopped = false;  // keep_going said no: the server's work was cancelled
};

// Raises "Can not identify on the server" with the server's details (a shard that did not
// answer: "not all servers answered"); a lost connection is then noticed by the database.
// keep_going is asked about every 300 ms while the server works; false cancels.
ServerIdentificationAnswer IdentifyOnServer(CFingerprintDatabase& database,
                                            const ServerIdentificationRequest& request,
                                            const std::function<bool()>& keep_going);

// The answer's rows read as the function returns them (text values; a null is nullptr):
// the listed rows, then the closing row. Raises CException for anything else. Exposed for
// the parser's tests and fuzzer.
ServerIdentificationAnswer ReadIdentificationRows(
    const std::vector<std::vector<const char*>>& rows);

}  // namespace dactyra
