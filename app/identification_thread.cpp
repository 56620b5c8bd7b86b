#include "app/identification_thread.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"
#include "matching/parallel_matching.h"

namespace dactyra {

ThreadMessage IdentificationMessage::Pack() const {
  const intptr_t value = kind == Kind::kBatch ? reinterpret_cast<intptr_t>(batch)
                                              : static_cast<intptr_t>(record_total);
  return ThreadMessage{kMsgIdentificationResults, static_cast<intptr_t>(kind), value};
}

IdentificationMessage IdentificationMessage::Unpack(const ThreadMessage& message) {
  IdentificationMessage unpacked;
  unpacked.kind = static_cast<Kind>(message.first);
  if (unpacked.kind == Kind::kBatch) {
    unpacked.batch = reinterpret_cast<const IdentificationBatch*>(message.second);
  } else {
    unpacked.record_total = static_cast<int32_t>(message.second);
  }
  return unpacked;
}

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

namespace {

// Hands the parallel search's reports to the owner as result batches; a silent search
// reports nothing and runs to its end.
class CBatchSender : public IIdentificationReport {
 public:
  using Send = std::function<bool(const IdentificationMessage& message)>;
  CBatchSender(bool silent, Send send) : silent_(silent), send_(std::move(send)) {}

  void Started(int32_t record_count) override {
    if (!silent_) send_(IdentificationMessage::RecordTotal(record_count));
  }
  bool Results(const IdentificationItem* items, int32_t count) override {
    if (silent_) return true;
    batch_->count = std::min(count, IdentificationBatch::kCapacity);
    for (int32_t i = 0; i < batch_->count; ++i) {
      batch_->record_index[i] = items[i].index;
      batch_->match_result[i] = items[i].result;
      batch_->similarity[i] = items[i].similarity;
    }
    return send_(IdentificationMessage::Batch(*batch_));
  }

 private:
  bool silent_;
  Send send_;
  std::unique_ptr<IdentificationBatch> batch_ = std::make_unique<IdentificationBatch>();
};

}  // namespace

std::string CIdentificationThread::CandidateFingerId(int32_t index) const {
  return store_.GetFingerId(index);
}

int32_t CIdentificationThread::CandidateRecordId(int32_t index) const {
  return store_.GetRecordId(index);
}

int32_t CIdentificationThread::CandidateG(int32_t index) const {
  return FeaturesGetG(store_.GetFeatures(index));
}

int32_t CIdentificationThread::Run() {
  if (query_.empty()) return result_ = DACTYRA_E_ARGUMENT_NULL;
  IdentificationRequest request;
  request.probe = query_.data();
  request.store = &store_;
  request.use_g = use_g_;
  request.percent = database_percent_;
  request.match_all = match_all_;
  CBatchSender sender(
      silent_, [this](const IdentificationMessage& message) { return SendResults(message); });
  IdentificationOutcome outcome;
  try {
    outcome = IdentifyInParallel(request, sender);
  } catch (const std::exception&) {
    // Only the probe's G can fail to be read here: the query is not a valid record.
    return result_ = DACTYRA_E_FEATURES_FORMAT;
  }
  best_index_ = outcome.best_index;
  best_similarity_ = outcome.best_similarity;
  matching_time_ = outcome.matching_time;
  compared_ = static_cast<int32_t>(outcome.compared);
  result_ = outcome.result;
  return result_;
}

}  // namespace dactyra
