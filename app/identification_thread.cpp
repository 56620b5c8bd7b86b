#include "app/identification_thread.h"

#include <chrono>
#include <memory>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"

namespace dactyra {

CIdentificationThread::CIdentificationThread(IThreadDispatcher* owner, const uint8_t* query,
                                             int32_t query_length, const CFingerprintStore& store,
                                             bool use_g, int32_t database_percent, bool match_all)
    : CGUIThread(owner),
      query_(query, query + (query_length > 0 ? query_length : 0)),
      store_(store),
      use_g_(use_g),
      database_percent_(database_percent),
      match_all_(match_all) {}

CIdentificationThread::~CIdentificationThread() {
  WaitForEnd();
}

int32_t CIdentificationThread::Run() {
  using Clock = std::chrono::steady_clock;
  if (query_.empty()) return result_ = DACTYRA_E_ARGUMENT_NULL;
  const int32_t start_result = EngineIdentifyStart(query_.data(), nullptr);
  if (start_result < 0) return result_ = start_result;

  GCursor cursor;
  if (use_g_) store_.StartGSearch(query_.data(), &cursor);
  const int32_t count = store_.GetRecordCount();
  // 64 bits: count × 100 overflows 32 from 21,474,837 records.
  const int64_t limit = static_cast<int64_t>(count) * database_percent_ / 100;
  if (!silent_) SendToOwner(kMsgIdentificationResults, 0, count);

  auto batch = std::make_unique<IdentificationBatch>();
  bool done = false;
  int32_t next_index = 0;
  auto last_report = Clock::now();
  while (true) {
    int32_t candidate = -1;
    if (use_g_) {
      if (compared_ > limit) {
        done = true;
      } else {
        candidate = store_.NextGCandidate(&cursor);
        if (candidate < 0) done = true;
      }
    } else if (next_index < count) {
      candidate = next_index++;
    } else {
      done = true;
    }
    if (!done) {
      MatchDetails details{};
      details.size = DACTYRA_MATCH_DETAILS_SMALL;
      const auto before = Clock::now();
      const int32_t match = EngineIdentifyNext(store_.GetFeatures(candidate), &details, nullptr);
      matching_time_ += std::chrono::duration<double>(Clock::now() - before).count();
      if (batch->count < IdentificationBatch::kCapacity) {
        batch->record_index[batch->count] = candidate;
        batch->match_result[batch->count] = match;
        batch->similarity[batch->count] = details.similarity;
        ++batch->count;
      }
      if (match >= 0 && (best_index_ < 0 || details.similarity > best_similarity_)) {
        best_index_ = candidate;
        best_similarity_ = details.similarity;
        if (!match_all_) done = true;
      }
      ++compared_;
    }
    if (silent_) {
      // Nobody reads the batches: keep only the search going.
      batch->count = 0;
      if (done) break;
      continue;
    }
    const auto now = Clock::now();
    if (batch->count >= IdentificationBatch::kCapacity || done ||
        now - last_report > std::chrono::milliseconds(kReportPeriodMs)) {
      if (SendToOwner(kMsgIdentificationResults, 1, reinterpret_cast<intptr_t>(batch.get())) == 0) {
        break;
      }
      batch->count = 0;
      last_report = Clock::now();
      if (done) break;
    }
  }

  const int32_t end_result = EngineIdentifyEnd(nullptr);
  if (use_g_) store_.EndGSearch(&cursor);
  result_ = end_result >= 0 ? (best_index_ >= 0 ? 0 : -1) : end_result;
  return result_;
}

}  // namespace dactyra
