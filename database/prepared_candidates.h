// What identification derives from each stored record alone, prepared once: every record's
// prepared block (EnginePrepareCandidate) for one set of matching parameters. A set is built
// on several threads, each with an engine context of its own, and is never changed once
// built, so that searches may hold it while the store builds the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra {

// Threads for preparing: one per core the process may run on.
int32_t PreparationThreadCount();

class CPreparedCandidates {
 public:
  // Prepares the blocks of records[0 .. records.size()), on `threads` threads with contexts
  // copied from `context` (null: the global context); the blocks of `kept`, when given, are
  // taken over for the records it covers (they must be the first ones, prepared for the same
  // parameters). Raises std::bad_alloc; a record the engine can not prepare gets no block
  // (it is matched from the record).
  CPreparedCandidates(const std::vector<const uint8_t*>& records, const EngineContext* context,
                      int32_t threads, const std::shared_ptr<const CPreparedCandidates>& kept);

  int32_t Count() const { return static_cast<int32_t>(blocks_.size()); }
  // The block of record `index` and its size; null (size 0) when it has none.
  const uint8_t* Block(int32_t index) const { return blocks_[index]; }
  int32_t Size(int32_t index) const { return sizes_[index]; }

  // Whether the blocks were prepared for the matching parameters of context (null: the
  // global context).
  bool Fits(const EngineContext* context) const;

  // Bytes held: the blocks' memory and the lists that find them.
  size_t MemoryUsage() const;

 private:
  // Blocks are copied one after another into chunks of this size; a thread fills chunks of
  // its own.
  static constexpr size_t kChunkSize = 1u << 20;

  struct Chunk {
    std::unique_ptr<uint8_t[]> bytes;
    size_t used = 0;
  };
  // The chunks of one thread or of a set taken over.
  using Chunks = std::vector<Chunk>;

  void PrepareRange(const std::vector<const uint8_t*>& records, int32_t begin, int32_t end,
                    EngineContext* context, Chunks& chunks);

  // Shared with the sets built on this one.
  std::vector<std::shared_ptr<const Chunks>> chunks_;
  std::vector<const uint8_t*> blocks_;
  std::vector<uint16_t> sizes_;
  // The block of a record without minutiae, prepared with the others: it tells the parameters
  // the set was prepared for, also when the set is empty.
  std::vector<uint8_t> parameters_block_;
};

}  // namespace dactyra
