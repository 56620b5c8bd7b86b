#include "matching/parallel_matching.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace dactyra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportPeriod = std::chrono::milliseconds(300);
// Records a worker takes at a time: small enough that a first-match search wastes little
// beyond its match, large enough that the hand-over costs nothing next to the matching.
constexpr int64_t kChunkSize = 64;
constexpr int32_t kChunkPending = -1;

// The shared state of one parallel identification: workers fill the items of the chunks
// they take; the caller's thread reads them back in visiting order.
class IdentificationRun {
 public:
  IdentificationRun(std::vector<int32_t> order, std::vector<CandidateRecord> features,
                    bool match_all)
      : order_(std::move(order)),
        features_(std::move(features)),
        match_all_(match_all),
        items_(order_.size()),
        ends_ns_(order_.size()),
        chunk_count_((static_cast<int64_t>(order_.size()) + kChunkSize - 1) / kChunkSize),
        chunk_filled_(new std::atomic<int32_t>[std::max<int64_t>(chunk_count_, 1)]) {
    for (int64_t k = 0; k < chunk_count_; ++k) chunk_filled_[k].store(kChunkPending);
  }

  int64_t Size() const { return static_cast<int64_t>(order_.size()); }

  // The clock's reading when the workers were let go; match calls end after it.
  void MarkStart() { start_ = Clock::now(); }

  void Work(EngineContext* context) {
    for (;;) {
      const int64_t k = next_chunk_.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunk_count_ || Abandoned(k)) return;
      const int64_t begin = k * kChunkSize;
      const int64_t end = std::min(begin + kChunkSize, Size());
      int64_t i = begin;
      while (i < end) {
        if (Abandoned(k)) return;
        MatchDetails details{};
        details.size = DACTYRA_MATCH_DETAILS_SMALL;
        const int32_t result = IdentifyNextCandidate(features_[i], &details, context);
        ends_ns_[i] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
        items_[i] = IdentificationItem{order_[i], result, details.similarity};
        ++i;
        // A first-match search ends at the first match in visiting order: nothing after
        // this one is needed.
        if (!match_all_ && result >= 0) {
          Cut(k);
          break;
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk_filled_[k].store(static_cast<int32_t>(i - begin), std::memory_order_release);
      }
      chunk_done_.notify_all();
    }
  }

  // Caller's thread: the item at a visiting position, once its worker has written it, and
  // when its match call ended (nanoseconds after MarkStart). Only positions the walk of one
  // thread would reach are asked for.
  const IdentificationItem& Item(int64_t position, int64_t* end_ns) {
    const int64_t k = position / kChunkSize;
    if (chunk_filled_[k].load(std::memory_order_acquire) == kChunkPending) {
      std::unique_lock<std::mutex> lock(mutex_);
      chunk_done_.wait(
          lock, [&] { return chunk_filled_[k].load(std::memory_order_acquire) != kChunkPending; });
    }
    *end_ns = ends_ns_[position];
    return items_[position];
  }

  // No chunk after `last` is needed any more.
  void Cut(int64_t last) {
    int64_t current = last_needed_.load(std::memory_order_relaxed);
    while (last < current && !last_needed_.compare_exchange_weak(current, last)) {
    }
  }

 private:
  bool Abandoned(int64_t k) const { return k > last_needed_.load(std::memory_order_relaxed); }

  const std::vector<int32_t> order_;
  const std::vector<CandidateRecord> features_;
  const bool match_all_;
  std::vector<IdentificationItem> items_;
  std::vector<int64_t> ends_ns_;
  Clock::time_point start_ = Clock::now();
  const int64_t chunk_count_;
  std::unique_ptr<std::atomic<int32_t>[]> chunk_filled_;
  std::atomic<int64_t> next_chunk_{0};
  std::atomic<int64_t> last_needed_{INT64_MAX};
  std::mutex mutex_;
  std::condition_variable chunk_done_;
};

// Ends the identification of every context that began one.
int32_t EndIdentifications(const EngineContexts& contexts, size_t started) {
  int32_t first_error = 0;
  for (size_t t = 0; t < started; ++t) {
    const int32_t result = EngineIdentifyEnd(contexts[t]);
    if (result < 0 && first_error == 0) first_error = result;
  }
  return first_error;
}

// The workers' contexts, each with the probe's identification begun; every way out ends
// the identifications that began.
class StartedIdentifications {
 public:
  explicit StartedIdentifications(const EngineContexts& contexts) : contexts_(contexts) {}
  StartedIdentifications(const StartedIdentifications&) = delete;
  StartedIdentifications& operator=(const StartedIdentifications&) = delete;
  ~StartedIdentifications() { End(); }

  // 0, or the engine's error of the first context that refused the probe (the ones begun
  // are ended then).
  int32_t Start(const uint8_t* probe) {
    for (; started_ < contexts_.Size(); ++started_) {
      const int32_t result = EngineIdentifyStart(probe, contexts_[started_]);
      if (result < 0) {
        End();
        return result;
      }
    }
    return 0;
  }
  // Once the workers are done with the contexts: 0 or the first engine error.
  int32_t End() {
    const int32_t result = EndIdentifications(contexts_, started_);
    started_ = 0;
    return result;
  }

 private:
  const EngineContexts& contexts_;
  size_t started_ = 0;
};

// The records a search visits, in visiting order, at most as many as it compares.
std::vector<int32_t> RecordsToVisit(const IdentificationRequest& request) {
  const CFingerprintStore& store = *request.store;
  std::vector<int32_t> order = IdentificationOrder(store, request.probe, request.use_g);
  const int64_t limit =
      IdentificationCompareLimit(store.GetRecordCount(), request.percent, request.use_g);
  if (static_cast<int64_t>(order.size()) > limit) order.resize(static_cast<size_t>(limit));
  return order;
}

// The walk of one thread over the visiting order, taking each record's result from the
// workers: the best record, the first-match stop and the report's batches are those of a
// single thread. Returns when the last of the results has been reported or the report
// (or the request's stop flag) said stop.
void WalkResults(IdentificationRun& run, const IdentificationRequest& request,
                 IIdentificationReport& report, IdentificationOutcome& outcome) {
  std::vector<IdentificationItem> batch;
  batch.reserve(kIdentificationBatchSize);
  int64_t position = 0;
  // The matching lasts until the last call whose result the walk takes has ended; calls run
  // side by side on the workers, so their durations would add up to a multiple of it.
  int64_t matching_ns = 0;
  bool done = false;
  auto last_report = Clock::now();
  for (;;) {
    if (!done) {
      if (position >= run.Size()) {
        done = true;
      } else {
        int64_t end_ns = 0;
        const IdentificationItem& item = run.Item(position++, &end_ns);
        matching_ns = std::max(matching_ns, end_ns);
        batch.push_back(item);
        if (item.result >= 0 &&
            (outcome.best_index < 0 || item.similarity > outcome.best_similarity)) {
          outcome.best_index = item.index;
          outcome.best_similarity = item.similarity;
          if (!request.match_all) done = true;
        }
        ++outcome.compared;
      }
    }
    const auto now = Clock::now();
    if (static_cast<int32_t>(batch.size()) == kIdentificationBatchSize || done ||
        now - last_report > kReportPeriod) {
      const bool stop_asked = request.stop != nullptr && request.stop->load();
      if (stop_asked || !report.Results(batch.data(), static_cast<int32_t>(batch.size()))) {
        outcome.stopped = true;
        break;
      }
      batch.clear();
      last_report = now;
      if (done) break;
    }
  }
  outcome.matching_time = static_cast<double>(matching_ns) / 1e9;
}

}  // namespace

int32_t MatchingThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(std::min(cores, 64u));
}

EngineContexts::~EngineContexts() {
  Free();
}

int32_t EngineContexts::Create(int32_t count, const EngineContext* source) {
  Free();
  for (int32_t t = 0; t < count; ++t) {
    EngineContext* context = nullptr;
    const int32_t result = EngineCreateContext(source, &context);
    if (result < 0) {
      Free();
      return result;
    }
    contexts_.push_back(context);
  }
  return 0;
}

void EngineContexts::Free() {
  for (EngineContext* context : contexts_) {
    // Without an open identification this only answers "Invalid mode".
    EngineIdentifyEnd(context);
    EngineFreeContext(context);
  }
  contexts_.clear();
}

std::vector<CandidateRecord> StoredCandidates(
    const CFingerprintStore& store, const std::vector<int32_t>* indices,
    const EngineContext* source, int32_t threads,
    std::shared_ptr<const CPreparedCandidates>& prepared) {
  try {
    prepared = store.PreparedCandidates(source, threads);
  } catch (const std::bad_alloc&) {
    prepared.reset();
  }
  const size_t count =
      indices != nullptr ? indices->size() : static_cast<size_t>(store.GetRecordCount());
  std::vector<CandidateRecord> candidates(count);
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = indices != nullptr ? (*indices)[i] : static_cast<int32_t>(i);
    CandidateRecord& candidate = candidates[i];
    candidate.features = store.GetFeatures(index);
    if (prepared && index < prepared->Count()) {
      candidate.prepared = prepared->Block(index);
      candidate.prepared_size = prepared->Size(index);
    }
  }
  return candidates;
}

int32_t IdentifyNextCandidate(const CandidateRecord& candidate, MatchDetails* details,
                              EngineContext* context) {
  if (candidate.prepared == nullptr)
    return EngineIdentifyNext(candidate.features, details, context);
  return EngineIdentifyNextPrepared(candidate.features, candidate.prepared, candidate.prepared_size,
                                    details, context);
}

std::vector<int32_t> IdentificationOrder(const CFingerprintStore& store, const uint8_t* probe,
                                         bool use_g) {
  std::vector<int32_t> order;
  order.reserve(store.GetRecordCount());
  if (!use_g) {
    for (int32_t r = 0; r < store.GetRecordCount(); ++r) order.push_back(r);
    return order;
  }
  GCursor cursor;
  store.StartGSearch(probe, &cursor);
  for (int32_t r = store.NextGCandidate(&cursor); r >= 0; r = store.NextGCandidate(&cursor)) {
    order.push_back(r);
  }
  store.EndGSearch(&cursor);
  return order;
}

int64_t IdentificationCompareLimit(int32_t record_count, int32_t percent, bool use_g) {
  if (!use_g) return record_count;
  return int64_t{record_count} * percent / 100 + 1;
}

IdentificationOutcome IdentifyInParallel(const IdentificationRequest& request,
                                         IIdentificationReport& report) {
  IdentificationOutcome outcome;
  const CFingerprintStore& store = *request.store;
  const int32_t threads = request.thread_count > 0 ? request.thread_count : MatchingThreadCount();
  EngineContexts contexts;
  if (const int32_t created = contexts.Create(threads, request.source); created < 0) {
    outcome.result = created;
    return outcome;
  }
  StartedIdentifications identifications(contexts);
  if (const int32_t started = identifications.Start(request.probe); started < 0) {
    outcome.result = started;
    return outcome;
  }

  std::vector<int32_t> order = RecordsToVisit(request);
  std::shared_ptr<const CPreparedCandidates> prepared;
  std::vector<CandidateRecord> features =
      StoredCandidates(store, &order, request.source, threads, prepared);
  report.Started(store.GetRecordCount());

  IdentificationRun run(std::move(order), std::move(features), request.match_all);
  WorkerThreads<IdentificationRun> workers(run);
  run.MarkStart();
  // A worker beyond the number of chunks would find nothing to do.
  const int64_t useful = std::max<int64_t>(1, (run.Size() + kChunkSize - 1) / kChunkSize);
  for (size_t t = 0; t < contexts.Size() && static_cast<int64_t>(t) < useful; ++t) {
    workers.Start(contexts[t]);
  }
  WalkResults(run, request, report, outcome);
  // The workers are done with the contexts once joined; end after that.
  workers.Join();
  const int32_t end_result = identifications.End();
  outcome.result = end_result < 0 ? end_result : (outcome.best_index >= 0 ? 0 : DACTYRA_E_FAILED);
  return outcome;
}

}  // namespace dactyra
