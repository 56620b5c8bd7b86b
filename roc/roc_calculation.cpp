#include "roc/roc_calculation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "dactyra/engine.h"
#include "matching/parallel_matching.h"

namespace dactyra {
namespace {

using Clock = std::chrono::steady_clock;
// How long the collector sleeps at most before it looks at a probe's partial results.
constexpr auto kCollectorPoll = std::chrono::milliseconds(50);

// Which records each probe is matched against, in index order, and how many they are.
// Candidates are listed from per-finger record lists rather than tested pair by pair, so
// Minimal and Half cost no quadratic scan.
class RocPairPlan {
 public:
  RocPairPlan(const RocGrouping& grouping, RocCalculationMode mode)
      : grouping_(grouping), mode_(mode), records_of_finger_(grouping.fingers.size()) {
    const int32_t n = grouping.RecordCount();
    for (int32_t r = 0; r < n; ++r) {
      records_of_finger_[grouping.finger_of_record[r]].push_back(r);
      if (grouping.first_of_finger[r]) firsts_.push_back(r);
    }
    offsets_.resize(static_cast<size_t>(n) + 1, 0);
    for (int32_t a = 0; a < n; ++a) offsets_[a + 1] = offsets_[a] + CandidateCount(a);
  }

  int64_t Candidates(int32_t probe) const { return offsets_[probe + 1] - offsets_[probe]; }
  int64_t Total() const { return offsets_.back(); }

  // Calls visit(b) for every candidate b of probe a in index order until it returns false.
  template <typename Visit>
  void ForEachCandidate(int32_t a, Visit visit) const {
    const int32_t n = grouping_.RecordCount();
    if (AllLater(a)) {
      for (int32_t b = a + 1; b < n; ++b) {
        if (!visit(b)) return;
      }
      return;
    }
    const std::vector<int32_t>& same = records_of_finger_[grouping_.finger_of_record[a]];
    auto s = std::upper_bound(same.begin(), same.end(), a);
    auto f =
        IncludesFirsts(a) ? std::upper_bound(firsts_.begin(), firsts_.end(), a) : firsts_.end();
    // Merge of two sorted lists without common entries: a later first record is never
    // of a's finger, whose first record comes at or before a.
    while (s != same.end() || f != firsts_.end()) {
      const bool take_same = f == firsts_.end() || (s != same.end() && *s < *f);
      const int32_t b = take_same ? *s++ : *f++;
      if (!visit(b)) return;
    }
  }

 private:
  bool AllLater(int32_t a) const {
    return mode_ == kRocFull || (mode_ == kRocHalf && grouping_.first_of_finger[a]);
  }
  bool IncludesFirsts(int32_t a) const {
    return mode_ == kRocHalf || (mode_ == kRocMinimal && grouping_.first_of_finger[a]);
  }
  int64_t CandidateCount(int32_t a) const {
    const int32_t n = grouping_.RecordCount();
    if (AllLater(a)) return n - 1 - a;
    const std::vector<int32_t>& same = records_of_finger_[grouping_.finger_of_record[a]];
    int64_t count = same.end() - std::upper_bound(same.begin(), same.end(), a);
    if (IncludesFirsts(a)) {
      count += firsts_.end() - std::upper_bound(firsts_.begin(), firsts_.end(), a);
    }
    return count;
  }

  const RocGrouping& grouping_;
  RocCalculationMode mode_;
  std::vector<std::vector<int32_t>> records_of_finger_;
  std::vector<int32_t> firsts_;
  std::vector<int64_t> offsets_;
};

// The matching threshold of the global context, 0 while this object lives.
class ZeroMatchingThreshold {
 public:
  ZeroMatchingThreshold() = default;
  ZeroMatchingThreshold(const ZeroMatchingThreshold&) = delete;
  ZeroMatchingThreshold& operator=(const ZeroMatchingThreshold&) = delete;
  ~ZeroMatchingThreshold() {
    if (active_) EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, saved_, nullptr);
  }

  int32_t Begin() {
    int32_t result = EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &saved_, nullptr);
    if (result < 0) return result;
    result = EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
    active_ = result >= 0;
    return result;
  }

 private:
  int32_t saved_ = 0;
  bool active_ = false;
};

// What one probe's worker leaves for the collector: its pairs, in candidate order, held only
// until the collector has counted them. The counters are published with release stores
// after the pairs and times they count; the results before `complete`.
struct ProbeSlot {
  std::unique_ptr<RocPair[]> pairs;
  std::atomic<int64_t> produced{0};
  // When the probe's last match call ended, nanoseconds after the run's start.
  std::atomic<int64_t> last_end_ns{0};
  std::atomic<bool> complete{false};
  int32_t start_result = 0;
  int32_t pair_error = 0;  // the match error that ended the probe; 0 for none
  int32_t end_result = 0;
};

// The shared state of one parallel run.
class RocMatchingRun {
 public:
  // Workers run at most `lookahead` probes ahead of the collector, so that the pairs waiting
  // to be counted stay a few probes' worth, whatever the record count.
  RocMatchingRun(const RocGrouping& grouping, const RocPairPlan& plan,
                 std::vector<CandidateRecord> features, int32_t lookahead)
      : grouping_(grouping),
        plan_(plan),
        features_(std::move(features)),
        slots_(new ProbeSlot[std::max<size_t>(features_.size(), 1)]),
        lookahead_(lookahead) {}

  ProbeSlot& Slot(int32_t a) { return slots_[a]; }

  // The clock's reading when the workers were let go; match calls end after it.
  void MarkStart() { start_ = Clock::now(); }

  // Takes probes in index order until none is left or the run is over.
  void Work(EngineContext* context) {
    const int32_t n = static_cast<int32_t>(features_.size());
    for (;;) {
      const int32_t a = next_probe_.fetch_add(1, std::memory_order_relaxed);
      if (a >= n || Abandoned(a) || !WaitForRoom(a)) break;
      MatchProbe(a, context);
    }
  }

  // Probes after `last` are not needed any more (a failure there, or a stop).
  void Cut(int32_t last) {
    int32_t current = last_needed_.load(std::memory_order_relaxed);
    while (last < current && !last_needed_.compare_exchange_weak(current, last)) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    room_.notify_all();
  }

  // Collector's thread: the probe's pairs are counted; the next probes may start.
  void Collected(int32_t a) {
    slots_[a].pairs.reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      collected_ = a + 1;
    }
    room_.notify_all();
  }

  // Collector's thread: waits until the probe has news or the poll period is over.
  void WaitForNews(int32_t a, int64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    news_.wait_for(lock, kCollectorPoll, [&] {
      return slots_[a].complete.load(std::memory_order_acquire) ||
             slots_[a].produced.load(std::memory_order_acquire) != seen;
    });
  }

  // Collector's thread: waits until the probe's worker has left it.
  void WaitForCompletion(int32_t a) {
    std::unique_lock<std::mutex> lock(mutex_);
    news_.wait(lock, [&] { return slots_[a].complete.load(std::memory_order_acquire); });
  }

 private:
  bool Abandoned(int32_t a) const { return a > last_needed_.load(std::memory_order_relaxed); }

  // Waits until probe a is near enough the collector; false when it is not needed any more.
  bool WaitForRoom(int32_t a) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return a < collected_ + lookahead_ || Abandoned(a); });
    return !Abandoned(a);
  }

  void MatchProbe(int32_t a, EngineContext* context) {
    ProbeSlot& slot = slots_[a];
    slot.start_result = EngineIdentifyStart(features_[a].features, context);
    if (slot.start_result >= 0) {
      slot.pairs.reset(new RocPair[static_cast<size_t>(std::max<int64_t>(plan_.Candidates(a), 1))]);
      RocPair* out = slot.pairs.get();
      int64_t produced = 0;
      plan_.ForEachCandidate(a, [&](int32_t b) {
        if (Abandoned(a)) return false;
        MatchDetails details{};
        details.size = DACTYRA_MATCH_DETAILS_SMALL;
        const int32_t result = IdentifyNextCandidate(features_[b], &details, context);
        slot.last_end_ns.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count(),
            std::memory_order_relaxed);
        if (result < 0 && result != DACTYRA_E_FAILED) {
          slot.pair_error = result;
          return false;
        }
        const bool genuine = grouping_.finger_of_record[a] == grouping_.finger_of_record[b];
        out[produced] = RocPair{a, b, static_cast<uint8_t>(genuine ? 1 : 0), details.similarity};
        slot.produced.store(++produced, std::memory_order_release);
        return true;
      });
      // Every identification that began ends, whatever ended its loop.
      slot.end_result = EngineIdentifyEnd(context);
      if (slot.pair_error != 0) Cut(a);
    } else {
      Cut(a);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.complete.store(true, std::memory_order_release);
    }
    news_.notify_all();
  }

  const RocGrouping& grouping_;
  const RocPairPlan& plan_;
  const std::vector<CandidateRecord> features_;
  std::unique_ptr<ProbeSlot[]> slots_;
  Clock::time_point start_ = Clock::now();
  const int32_t lookahead_;
  std::atomic<int32_t> next_probe_{0};
  std::atomic<int32_t> last_needed_{INT32_MAX};
  std::mutex mutex_;
  std::condition_variable news_;
  std::condition_variable room_;
  int32_t collected_ = 0;  // guarded by mutex_
};

}  // namespace

RocGrouping GroupRecordsByFinger(const CFingerprintStore& store) {
  RocGrouping grouping;
  const int32_t n = store.GetRecordCount();
  grouping.finger_of_record.resize(n);
  grouping.first_of_finger.resize(n);
  std::unordered_map<std::string, int32_t> position;
  for (int32_t r = 0; r < n; ++r) {
    std::string finger = store.GetFingerId(r);
    auto found = position.find(finger);
    if (found != position.end()) {
      ++grouping.finger_size[found->second];
      grouping.finger_of_record[r] = found->second;
      grouping.first_of_finger[r] = 0;
    } else {
      const int32_t f = grouping.FingerCount();
      position.emplace(finger, f);
      grouping.fingers.push_back(std::move(finger));
      grouping.finger_size.push_back(1);
      grouping.finger_of_record[r] = f;
      grouping.first_of_finger[r] = 1;
    }
  }
  return grouping;
}

RocPairCounts CountRocPairs(const RocGrouping& grouping, RocCalculationMode mode) {
  RocPairCounts counts;
  const int64_t n = grouping.RecordCount();
  const int64_t f_count = grouping.FingerCount();
  for (int32_t size : grouping.finger_size) counts.genuine += int64_t{size} * (size - 1) / 2;
  switch (mode) {
    case kRocMinimal:
      counts.impostor = f_count * (f_count - 1) / 2;
      break;
    case kRocHalf:
      for (int64_t f = 0; f < f_count; ++f) {
        counts.impostor += (f_count - 1) * grouping.finger_size[f] - f;
      }
      break;
    case kRocFull:
      counts.impostor = n * (n - 1) / 2 - counts.genuine;
      break;
  }
  return counts;
}

bool IsRocPairMatched(const RocGrouping& grouping, RocCalculationMode mode, int32_t a, int32_t b) {
  if (grouping.finger_of_record[a] == grouping.finger_of_record[b]) return true;
  const bool first_a = grouping.first_of_finger[a] != 0;
  const bool first_b = grouping.first_of_finger[b] != 0;
  switch (mode) {
    case kRocMinimal:
      return first_a && first_b;
    case kRocHalf:
      return first_a || first_b;
    case kRocFull:
      return true;
  }
  return false;
}

CRocCalculation::CRocCalculation(const CFingerprintStore& store, RocCalculationMode mode,
                                 int32_t thread_count)
    : store_(store),
      mode_(mode),
      thread_count_(thread_count > 0 ? thread_count : MatchingThreadCount()) {}

RocSummary CRocCalculation::Summary() const {
  RocSummary summary;
  summary.record_count = RecordCount();
  summary.finger_count = FingerCount();
  summary.counts = counts_;
  summary.matched = MatchedCount();
  summary.matching_time = matching_time_;
  summary.result = result_;
  summary.failed = failed_;
  return summary;
}

void CRocCalculation::Run(IRocProgress& progress) {
  progress.Stage("Analyzing database");
  try {
    grouping_ = GroupRecordsByFinger(store_);
    counts_ = CountRocPairs(grouping_, mode_);
    progress.Stage("Matching database");
    ZeroMatchingThreshold threshold;
    const int32_t result = threshold.Begin();
    if (result < 0) {
      failed_ = true;
      result_ = result;
    } else {
      progress.Total(counts_.Total());
      Match(progress);
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
    result_ = DACTYRA_E_OUT_OF_MEMORY;
  } catch (const std::system_error&) {
    // No thread could be started: the machine is out of resources as with memory.
    failed_ = true;
    result_ = DACTYRA_E_OUT_OF_MEMORY;
  }
  progress.Stage("Done");
}

void CRocCalculation::Match(IRocProgress& progress) {
  const RocPairPlan plan(grouping_, mode_);
  const int32_t n = grouping_.RecordCount();
  // Contexts copy the global one, its threshold of 0 included.
  const int32_t thread_count = std::max(1, std::min(thread_count_, std::max(n, 1)));
  std::shared_ptr<const CPreparedCandidates> prepared;
  std::vector<CandidateRecord> features =
      StoredCandidates(store_, nullptr, nullptr, thread_count, prepared);
  scores_.Clear();
  pairs_.clear();

  EngineContexts contexts;
  const int32_t created = contexts.Create(thread_count);
  if (created < 0) {
    failed_ = true;
    result_ = created;
    return;
  }

  // A few probes per thread in flight keep every thread busy.
  constexpr int32_t kProbesInFlightPerThread = 4;
  RocMatchingRun run(grouping_, plan, std::move(features), kProbesInFlightPerThread * thread_count);
  // Joined on every way out, also when starting a later thread throws; the join gives up
  // the probes not collected, so no worker is left waiting for room.
  WorkerThreads<RocMatchingRun> workers(run);
  run.MarkStart();
  for (int32_t t = 0; t < thread_count; ++t) workers.Start(contexts[t]);

  // The matching lasts until the last call of a probe taken in has ended; the workers' calls
  // run side by side, so their durations would add up to a multiple of it.
  int64_t matching_ns = 0;
  auto last_report = Clock::now();
  for (int32_t a = 0; a < n; ++a) {
    ProbeSlot& slot = run.Slot(a);
    int64_t seen = 0;
    for (;;) {
      const bool complete = slot.complete.load(std::memory_order_acquire);
      const int64_t produced = slot.produced.load(std::memory_order_acquire);
      for (; seen < produced && !stopped_; ++seen) {
        const RocPair& pair = slot.pairs[static_cast<size_t>(seen)];
        scores_.Add(pair.genuine != 0, pair.similarity);
        if (keep_pairs_) pairs_.push_back(pair);
        const auto now = Clock::now();
        if (now - last_report > report_period_) {
          if (!progress.Progress(scores_.Count())) {
            stopped_ = true;
            run.Cut(a);
          } else {
            last_report = now;
          }
        }
      }
      if (complete) break;
      if (stopped_) {
        // The probe's identification is ended by its worker; wait for its result.
        run.WaitForCompletion(a);
        continue;
      }
      run.WaitForNews(a, produced);
    }
    matching_ns = std::max(matching_ns, slot.last_end_ns.load(std::memory_order_relaxed));
    run.Collected(a);
    if (slot.start_result < 0) {
      failed_ = true;
      result_ = slot.start_result;
      break;
    }
    if (slot.pair_error != 0 && !stopped_) {
      failed_ = true;
      result_ = slot.pair_error;
      break;
    }
    result_ = slot.end_result;
    if (result_ < 0) failed_ = true;
    if (failed_ || stopped_) break;
  }
  workers.Join();
  matching_time_ = static_cast<double>(matching_ns) / 1e9;
}

}  // namespace dactyra
