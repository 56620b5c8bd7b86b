// One-to-many matching of a query record against the record store, in G order when asked,
// reporting per-record results in batches and ending with the best match. The matching is
// spread over the cores; batches and the best match are those of a walk by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/thread.h"
#include "dactyra/engine.h"

namespace dactyra {

class CFingerprintStore;

// Per-record results, sent in an IdentificationMessage.
struct IdentificationBatch {
  static constexpr int32_t kCapacity = 1000;
  int32_t count = 0;
  int32_t record_index[kCapacity];
  // EngineIdentifyNext's result: 0 matched, -1 not matched, another negative value an error.
  int32_t match_result[kCapacity];
  int32_t similarity[kCapacity];
};

// The message an identification sends: the record total when it starts (the answer is
// ignored), then batches of per-record results (kAnswerStop stops the identification). The
// batch lives until the answer.
constexpr uint32_t kMsgIdentificationResults = 12027;

struct IdentificationMessage {
  enum class Kind : intptr_t { kRecordTotal = 0, kBatch = 1 };
  Kind kind = Kind::kRecordTotal;
  int32_t record_total = 0;
  const IdentificationBatch* batch = nullptr;

  static IdentificationMessage RecordTotal(int32_t total) {
    return IdentificationMessage{Kind::kRecordTotal, total, nullptr};
  }
  static IdentificationMessage Batch(const IdentificationBatch& batch) {
    return IdentificationMessage{Kind::kBatch, 0, &batch};
  }
  ThreadMessage Pack() const;
  static IdentificationMessage Unpack(const ThreadMessage& message);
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

  // The value of BestIndex when no record matched.
  static constexpr int32_t kNoBest = -1;

  // 0: a best record exists; DACTYRA_E_FAILED: none; else the engine's error.
  int32_t Result() const { return result_; }
  int32_t BestIndex() const { return best_index_; }
  int32_t BestSimilarity() const { return best_similarity_; }
  // Elapsed time of the matching, seconds: the matching threads' calls side by side count
  // once, so that the speed compared / time agrees with the clock.
  double MatchingTime() const { return matching_time_; }
  // Records matched.
  int32_t Compared() const { return compared_; }

  // What the window lists of the compared record a batch item names.
  virtual std::string CandidateFingerId(int32_t index) const;
  virtual int32_t CandidateRecordId(int32_t index) const;
  virtual int32_t CandidateG(int32_t index) const;
  // Whether the batches list every compared record (the window counts them and looks for
  // the probe's finger ID among them); else ServerCompared and ServerIdFound tell.
  virtual bool BatchesHoldEveryRecord() const { return true; }
  virtual int32_t ServerCompared() const { return 0; }
  virtual bool ServerIdFound() const { return false; }
  // Why the run failed when no engine error says it (empty: the result's error).
  const std::string& FailureText() const { return failure_text_; }

 protected:
  int32_t Run() override;
  // The thread's report to its owner, as Run sends it; false when the owner said stop.
  bool SendResults(const IdentificationMessage& message) {
    return SendToOwner(message.Pack()) != kAnswerStop;
  }
  bool Silent() const { return silent_; }
  const std::vector<uint8_t>& Query() const { return query_; }
  bool UseG() const { return use_g_; }
  int32_t DatabasePercent() const { return database_percent_; }
  bool MatchAll() const { return match_all_; }
  void SetOutcome(int32_t result, int32_t best_index, int32_t best_similarity, double seconds,
                  int32_t compared) {
    result_ = result;
    best_index_ = best_index;
    best_similarity_ = best_similarity;
    matching_time_ = seconds;
    compared_ = compared;
  }
  void SetFailureText(std::string text) { failure_text_ = std::move(text); }

 private:
  std::vector<uint8_t> query_;
  const CFingerprintStore& store_;
  bool use_g_;
  int32_t database_percent_;
  bool match_all_;
  bool silent_ = false;
  int32_t result_ = DACTYRA_E_FAILED;
  int32_t best_index_ = kNoBest;
  int32_t best_similarity_ = 0;
  double matching_time_ = 0;
  int32_t compared_ = 0;
  std::string failure_text_;
};

}  // namespace dactyra
