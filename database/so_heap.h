// Small-object heap: the record store's only source of record memory. Records and their
// features copies are carved from 1 MiB blocks and never freed one by one, so loading tens
// of thousands of records costs a few large allocations and emptying the store one free per
// block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dactyra {

class SOHeap {
 public:
  static constexpr uint32_t kDefaultBlockSize = 1u << 20;
  static constexpr int32_t kMaxBlockCount = 1024;

  explicit SOHeap(uint32_t block_size = kDefaultBlockSize);
  ~SOHeap();
  SOHeap(const SOHeap&) = delete;
  SOHeap& operator=(const SOHeap&) = delete;

  // n bytes behind a 16-bit little-endian copy of n, taken from the first block with room
  // (first fit). n = 0 gives nullptr. The memory is not aligned. Raises
  // "SOHeap: max block count riched" when a 1025th block would be needed.
  void* Allocate(uint16_t n);
  // Frees every block.
  void FreeAll();

  int32_t GetBlockCount() const { return block_count_; }
  uint32_t GetBlockSize() const { return block_size_; }
  uint32_t GetUsed(int32_t block) const { return used_[block]; }

 private:
  uint32_t block_size_;
  int32_t block_count_ = 0;
  uint8_t* blocks_[kMaxBlockCount] = {};
  uint32_t used_[kMaxBlockCount] = {};
};

}  // namespace dactyra
