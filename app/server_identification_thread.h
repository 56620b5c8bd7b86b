// Identification on the PostgreSQL server the database is connected to, for a station that
// does not hold the gallery: the server compares, and the thread hands its answer to the
// window as the station's own identification would (batches of the listed records, the
// best match, the number compared).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/identification_thread.h"
#include "database/server_identification.h"

namespace dactyra {

class CFingerprintDatabase;

class CServerIdentificationThread : public CIdentificationThread {
 public:
  // The result of a run the server could not complete; FailureText says why.
  static constexpr int32_t kServerFailed = -2000;

  // finger_id: the probe's, as the store keeps finger IDs. all_rows: the server lists every
  // compared record, not only the matches.
  CServerIdentificationThread(IThreadDispatcher* owner, const uint8_t* query, int32_t query_length,
                              CFingerprintDatabase& database, bool use_g, int32_t database_percent,
                              bool match_all, bool all_rows, std::string finger_id);
  ~CServerIdentificationThread() override;

  std::string CandidateFingerId(int32_t index) const override;
  int32_t CandidateRecordId(int32_t index) const override;
  int32_t CandidateG(int32_t index) const override;
  bool BatchesHoldEveryRecord() const override { return false; }
  int32_t ServerCompared() const override { return Compared(); }
  bool ServerIdFound() const override { return id_found_; }

 protected:
  int32_t Run() override;

 private:
  const ServerCandidate& Candidate(int32_t index) const;
  // Sends the listed records in batches; false when the window said stop.
  bool SendCandidates();

  CFingerprintDatabase& database_;
  bool all_rows_;
  std::string finger_id_;
  std::vector<int32_t> parameters_;
  std::vector<ServerCandidate> candidates_;
  bool id_found_ = false;
};

}  // namespace dactyra
