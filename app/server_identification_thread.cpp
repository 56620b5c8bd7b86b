#include "app/server_identification_thread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "facade/parameter_snapshot.h"

namespace dactyra {

CServerIdentificationThread::CServerIdentificationThread(IThreadDispatcher* owner,
                                                         const uint8_t* query, int32_t query_length,
                                                         CFingerprintDatabase& database, bool use_g,
                                                         int32_t database_percent, bool match_all,
                                                         bool all_rows, std::string finger_id)
    : CIdentificationThread(owner, query, query_length, database, use_g, database_percent,
                            match_all),
      database_(database),
      all_rows_(all_rows),
      finger_id_(std::move(finger_id)),
      // Taken on the window's thread, where the global context's parameters are set: the
      // server matches with exactly these.
      parameters_(EngineParameterSnapshot()) {}

CServerIdentificationThread::~CServerIdentificationThread() {
  WaitForEnd();
}

const ServerCandidate& CServerIdentificationThread::Candidate(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= candidates_.size()) {
    throw CException("Database record index out of bounds");
  }
  return candidates_[static_cast<size_t>(index)];
}

std::string CServerIdentificationThread::CandidateFingerId(int32_t index) const {
  return Candidate(index).finger_id;
}

int32_t CServerIdentificationThread::CandidateRecordId(int32_t index) const {
  return Candidate(index).record_id;
}

int32_t CServerIdentificationThread::CandidateG(int32_t index) const {
  return Candidate(index).g;
}

bool CServerIdentificationThread::SendCandidates() {
  if (Silent()) return true;
  auto batch = std::make_unique<IdentificationBatch>();
  const int32_t count = static_cast<int32_t>(candidates_.size());
  for (int32_t begin = 0; begin < count || begin == 0; begin += IdentificationBatch::kCapacity) {
    batch->count = std::min(IdentificationBatch::kCapacity, count - begin);
    for (int32_t i = 0; i < batch->count; ++i) {
      const ServerCandidate& candidate = candidates_[static_cast<size_t>(begin + i)];
      batch->record_index[i] = begin + i;
      batch->match_result[i] = candidate.result;
      batch->similarity[i] = candidate.similarity;
    }
    if (!SendResults(IdentificationMessage::Batch(*batch))) return false;
    if (count == 0) break;
  }
  return true;
}

int32_t CServerIdentificationThread::Run() {
  if (Query().empty()) {
    SetOutcome(DACTYRA_E_ARGUMENT_NULL, kNoBest, 0, 0, 0);
    return DACTYRA_E_ARGUMENT_NULL;
  }
  ServerIdentificationRequest request;
  request.probe = Query();
  request.finger_id = finger_id_;
  request.use_g = UseG();
  request.percent = DatabasePercent();
  request.match_all = MatchAll();
  request.all_rows = all_rows_;
  request.parameters = parameters_;
  if (!Silent()) {
    SendResults(IdentificationMessage::RecordTotal(database_.GetDatabaseRecordCount()));
  }

  // An empty batch now and then keeps the progress moving and carries the window's Stop.
  const auto empty = std::make_unique<IdentificationBatch>();
  const auto keep_going = [this, &empty] {
    return Silent() || SendResults(IdentificationMessage::Batch(*empty));
  };
  const auto start = std::chrono::steady_clock::now();
  ServerIdentificationAnswer answer;
  try {
    answer = IdentifyOnServer(database_, request, keep_going);
  } catch (const std::exception& error) {
    SetFailureText(error.what());
    SetOutcome(kServerFailed, kNoBest, 0, 0, 0);
    return kServerFailed;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  candidates_ = std::move(answer.listed);
  id_found_ = answer.id_found;
  // The best as the station's walk keeps it: the first match, or with match-all the highest
  // similarity, ties to the earlier record.
  int32_t best = kNoBest;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const ServerCandidate& candidate = candidates_[i];
    if (candidate.result < 0) continue;
    if (best < 0 || candidate.similarity > candidates_[static_cast<size_t>(best)].similarity) {
      best = static_cast<int32_t>(i);
    }
    if (!MatchAll()) break;
  }
  SendCandidates();
  const int32_t result = best >= 0 ? 0 : DACTYRA_E_FAILED;
  SetOutcome(result, best, best >= 0 ? candidates_[static_cast<size_t>(best)].similarity : 0,
             seconds, static_cast<int32_t>(answer.compared));
  return result;
}

}  // namespace dactyra
