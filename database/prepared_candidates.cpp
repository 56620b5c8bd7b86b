#include "database/prepared_candidates.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

namespace dactyra {

namespace {

// Fewer records than this per thread do not pay for starting one.
constexpr int32_t kRecordsPerThread = 256;

// An engine context copied from a source, freed on every way out.
class OwnContext {
 public:
  explicit OwnContext(const EngineContext* source) {
    if (EngineCreateContext(source, &context_) < 0) throw std::bad_alloc();
  }
  ~OwnContext() { EngineFreeContext(context_); }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  EngineContext* get() const { return context_; }

 private:
  EngineContext* context_ = nullptr;
};

}  // namespace

int32_t PreparationThreadCount() {
  // The cores this process may run on, which a benchmark pinned to some of them narrows.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(cores, 64));
}

CPreparedCandidates::CPreparedCandidates(const std::vector<const uint8_t*>& records,
                                         const EngineContext* context, int32_t threads,
                                         const std::shared_ptr<const CPreparedCandidates>& kept) {
  const int32_t count = static_cast<int32_t>(records.size());
  blocks_.assign(records.size(), nullptr);
  sizes_.assign(records.size(), 0);
  int32_t first = 0;
  if (kept) {
    first = std::min(kept->Count(), count);
    chunks_ = kept->chunks_;
    std::copy(kept->blocks_.begin(), kept->blocks_.begin() + first, blocks_.begin());
    std::copy(kept->sizes_.begin(), kept->sizes_.begin() + first, sizes_.begin());
    parameters_block_ = kept->parameters_block_;
  }
  if (parameters_block_.empty()) {
    std::vector<uint8_t> empty(DACTYRA_MAX_FEATURES_SIZE);
    const int32_t record_size =
        FeaturesCompose(255, 0, nullptr, 0, nullptr, 0, 0, nullptr, empty.data());
    const OwnContext own(context);
    parameters_block_.resize(DACTYRA_MAX_PREPARED_SIZE);
    int32_t size = 0;
    if (record_size < 0 ||
        EnginePrepareCandidate(empty.data(), parameters_block_.data(), &size, own.get()) < 0) {
      throw std::bad_alloc();
    }
    parameters_block_.resize(static_cast<size_t>(size));
  }

  // Contiguous ranges of the records left, one per thread; the calling thread takes the first.
  const int32_t left = count - first;
  threads = std::max(1, std::min(threads, left / kRecordsPerThread));
  std::vector<Chunks> per_thread(static_cast<size_t>(threads));
  std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
  auto range = [&](int32_t t) {
    const int32_t begin = first + static_cast<int32_t>(int64_t{left} * t / threads);
    const int32_t end = first + static_cast<int32_t>(int64_t{left} * (t + 1) / threads);
    try {
      const OwnContext own(context);
      PrepareRange(records, begin, end, own.get(), per_thread[t]);
    } catch (...) {
      failures[t] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (int32_t t = 1; t < threads; ++t) workers.emplace_back(range, t);
  } catch (...) {
    // No thread could be started: the ranges left are prepared here.
    for (int32_t t = static_cast<int32_t>(workers.size()) + 1; t < threads; ++t) range(t);
  }
  range(0);
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (Chunks& chunks : per_thread) {
    if (!chunks.empty()) chunks_.push_back(std::make_shared<const Chunks>(std::move(chunks)));
  }
}

void CPreparedCandidates::PrepareRange(const std::vector<const uint8_t*>& records, int32_t begin,
                                       int32_t end, EngineContext* context, Chunks& chunks) {
  std::vector<uint8_t> block(DACTYRA_MAX_PREPARED_SIZE);
  for (int32_t r = begin; r < end; ++r) {
    int32_t size = 0;
    if (EnginePrepareCandidate(records[r], block.data(), &size, context) < 0) continue;
    const size_t bytes = static_cast<size_t>(size);
    if (chunks.empty() || kChunkSize - chunks.back().used < bytes) {
      Chunk chunk;
      chunk.bytes.reset(new uint8_t[kChunkSize]);
      chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks.back();
    uint8_t* at = chunk.bytes.get() + chunk.used;
    std::memcpy(at, block.data(), bytes);
    chunk.used += bytes;
    blocks_[r] = at;
    sizes_[r] = static_cast<uint16_t>(size);
  }
}

bool CPreparedCandidates::Fits(const EngineContext* context) const {
  // The engine only reads the context's parameters here.
  return EnginePreparedIsCurrent(parameters_block_.data(),
                                 static_cast<int32_t>(parameters_block_.size()),
                                 const_cast<EngineContext*>(context)) == 1;
}

size_t CPreparedCandidates::MemoryUsage() const {
  size_t bytes = blocks_.capacity() * sizeof(const uint8_t*) +
                 sizes_.capacity() * sizeof(uint16_t) + parameters_block_.capacity();
  for (const auto& chunks : chunks_) bytes += chunks->size() * kChunkSize;
  return bytes;
}

}  // namespace dactyra
