// One-to-many matching spread over the machine's cores: engine contexts of their own for
// the worker threads, and the identification walk of the record store done by several
// threads at once while its results come out exactly as a single thread gives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"

namespace dactyra {

// One worker thread per core.
int32_t MatchingThreadCount();

// Engine contexts for worker threads, each a copy of the global context's parameters at
// creation, freed with this object (an identification still open in one ends first).
class EngineContexts {
 public:
  EngineContexts() = default;
  EngineContexts(const EngineContexts&) = delete;
  EngineContexts& operator=(const EngineContexts&) = delete;
  ~EngineContexts();

  // Creates count contexts copying source (null: the global context); 0 or the engine error
  // (none is kept then).
  int32_t Create(int32_t count, const EngineContext* source = nullptr);
  EngineContext* operator[](size_t index) const { return contexts_[index]; }
  size_t Size() const { return contexts_.size(); }

 private:
  void Free();
  std::vector<EngineContext*> contexts_;
};

// The worker threads of one shared run, each calling run.Work(context) with a context of
// its own. Joining, also on destruction, first cuts the run (run.Cut(-1)) so that no
// worker takes more work, then waits for them.
template <typename SharedRun>
class WorkerThreads {
 public:
  explicit WorkerThreads(SharedRun& run) : run_(run) {}
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { Join(); }

  void Start(EngineContext* context) {
    threads_.emplace_back([this, context] { run_.Work(context); });
  }
  void Join() {
    if (threads_.empty()) return;
    run_.Cut(-1);
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  SharedRun& run_;
  std::vector<std::thread> threads_;
};

// A stored record as the workers match it: its features and, when the store could prepare
// it, its prepared block.
struct CandidateRecord {
  const uint8_t* features = nullptr;
  const uint8_t* prepared = nullptr;
  int32_t prepared_size = 0;
};

// The store's records `indices` (all of them, in order, when null) as candidates, with the
// blocks the store keeps prepared for the matching parameters of source (null: the global
// context); `prepared` holds those blocks while the candidates are used. Without memory for
// the blocks the candidates have none: they are matched from their records.
std::vector<CandidateRecord> StoredCandidates(const CFingerprintStore& store,
                                              const std::vector<int32_t>* indices,
                                              const EngineContext* source, int32_t threads,
                                              std::shared_ptr<const CPreparedCandidates>& prepared);

// EngineIdentifyNext of a candidate, through its prepared block when it has one (the same
// results, sooner).
int32_t IdentifyNextCandidate(const CandidateRecord& candidate, MatchDetails* details,
                              EngineContext* context);

// One compared record of an identification.
struct IdentificationItem {
  int32_t index;       // record index
  int32_t result;      // of EngineIdentifyNext: 0 or more matched, -1 not, else an error
  int32_t similarity;  // from the match details, also below the threshold
};

// Results travel in batches of at most this many items.
constexpr int32_t kIdentificationBatchSize = 1000;

// Where an identification reports to; called on the thread that runs the identification.
class IIdentificationReport {
 public:
  virtual ~IIdentificationReport() = default;
  // The probe has been accepted; record_count records may be compared.
  virtual void Started(int32_t record_count) = 0;
  // The next items in visiting order: at most kIdentificationBatchSize, sent when the batch
  // is full, when the search is done (then possibly empty) or when more than 300 ms have
  // passed since the last report. False stops the identification.
  virtual bool Results(const IdentificationItem* items, int32_t count) = 0;
};

struct IdentificationRequest {
  const uint8_t* probe = nullptr;
  const CFingerprintStore* store = nullptr;
  // Visit the records in G order and compare at most percent % of them (plus one);
  // otherwise every record in order of addition.
  bool use_g = true;
  int32_t percent = 100;
  // Keep going after the first match and keep the best; otherwise stop at the first.
  bool match_all = false;
  // < 1: one per core.
  int32_t thread_count = 0;
  // The parameters the workers' contexts copy; null: the global context.
  const EngineContext* source = nullptr;
  // Optional: a set flag ends the identification at its next report, as a false answer.
  const std::atomic<bool>* stop = nullptr;
};

struct IdentificationOutcome {
  // 0 when a best record exists, -1 when none, else the engine error of the probe's
  // preparation or of the end of the identification.
  int32_t result = -1;
  int32_t best_index = -1;
  int32_t best_similarity = 0;
  int64_t compared = 0;
  // Elapsed time of the matching: from the workers' start to the end of the last match call
  // of a compared record (seconds); with one thread, about the calls' summed duration.
  double matching_time = 0;
  bool stopped = false;
};

// The store's records in visiting order: the G walk for the probe, or 0, 1, 2, ...
// Raises the engine error exception when use_g is on and the probe's G can not be read.
std::vector<int32_t> IdentificationOrder(const CFingerprintStore& store, const uint8_t* probe,
                                         bool use_g);

// How many records a search compares at most: with use_g, the share of percent of the
// store (integer division) plus one, else all.
int64_t IdentificationCompareLimit(int32_t record_count, int32_t percent, bool use_g);

// The identification of one probe against the store. Matches, best record (ties to the
// earlier record in visiting order), first-match stop, batches and their order are those
// of a walk by one thread; per-record match errors appear as negative results and do not
// end the search. Exceptions do not leave the worker threads; the caller's thread may see
// the G walk's engine error exception.
IdentificationOutcome IdentifyInParallel(const IdentificationRequest& request,
                                         IIdentificationReport& report);

}  // namespace dactyra
