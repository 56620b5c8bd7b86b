// One-to-many matching of a query record against the record store, in G order when asked,
// reporting per-record results in batches and ending with the best match. The matching is
// spread over the cores; batches and the best match are those of a walk by one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/thread.h"

namespace dactyra {

class CFingerprintStore;

// Per-record results, sent with kMsgIdentificationResults (first = 1, second = the batch).
struct IdentificationBatch {
  static constexpr int32_t kCapacity = 1000;
  int32_t count = 0;
  int32_t record_index[kCapacity];
  // EngineIdentifyNext's result: 0 matched, -1 not matched, another negative value an error.
  int32_t match_result[kCapacity];
  int32_t similarity[kCapacity];
};

class CIdentificationThread : public CGUIThread {
 public:
  // The query is copied. The store must not change while the thread lives.
  CIdentificationThread(IThreadDispatcher* owner, const uint8_t* query, int32_t query_length,
                        const CFingerprintStore& store, bool use_g, int32_t database_percent,
                        bool match_all);
  ~CIdentificationThread() override;

  // Sends no messages but the end message and runs until its search is done: the duplicate
  // search of enrollment, whose wait window does not answer reports.
  void SetSilent(bool silent) { silent_ = silent; }

  // 0: a best record exists; -1: none; else the engine's error.
  int32_t Result() const { return result_; }
  int32_t BestIndex() const { return best_index_; }
  int32_t BestSimilarity() const { return best_similarity_; }
  // Elapsed time of the matching, seconds: the matching threads' calls side by side count
  // once, so that the speed compared / time agrees with the clock.
  double MatchingTime() const { return matching_time_; }
  // Records matched.
  int32_t Compared() const { return compared_; }

 protected:
  int32_t Run() override;

 private:
  std::vector<uint8_t> query_;
  const CFingerprintStore& store_;
  bool use_g_;
  int32_t database_percent_;
  bool match_all_;
  bool silent_ = false;
  int32_t result_ = -1;
  int32_t best_index_ = -1;
  int32_t best_similarity_ = 0;
  double matching_time_ = 0;
  int32_t compared_ = 0;
};

}  // namespace dactyra
