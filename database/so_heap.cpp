#include "database/so_heap.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "base/exception.h"

namespace dactyra {

SOHeap::SOHeap(uint32_t block_size) : block_size_(block_size) {}

SOHeap::~SOHeap() {
  FreeAll();
}

void* SOHeap::Allocate(uint16_t n) {
  if (n == 0) return nullptr;
  const uint32_t needed = static_cast<uint32_t>(n) + 2;
  int32_t block = 0;
  while (block < block_count_ && block_size_ - used_[block] < needed) ++block;
  if (block == block_count_) {
    if (block_count_ == kMaxBlockCount) throw CException("SOHeap: max block count riched");
    if (needed > block_size_) throw std::bad_alloc();
    // Mapped and populated in one call: a load fills every block it takes, and touching
    // a fresh block page by page costs a fault per 4 KiB, more than copying the records.
    void* memory = ::mmap(nullptr, block_size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    blocks_[block] = static_cast<uint8_t*>(memory);
    used_[block] = 0;
    ++block_count_;
  }
  uint8_t* at = blocks_[block] + used_[block];
  at[0] = static_cast<uint8_t>(n & 0xFF);
  at[1] = static_cast<uint8_t>(n >> 8);
  used_[block] += needed;
  return at + 2;
}

void SOHeap::FreeAll() {
  for (int32_t i = 0; i < block_count_; ++i) {
    ::munmap(blocks_[i], block_size_);
    blocks_[i] = nullptr;
    used_[i] = 0;
  }
  block_count_ = 0;
}

}  // namespace dactyra
