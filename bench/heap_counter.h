// The bytes in use on the heap and their peak, counted by replacing the global operator new
// and delete. Include it in exactly one file of a program: the replacement is that program's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace dactyra::bench {

inline std::atomic<size_t> g_heap_in_use{0};
inline std::atomic<size_t> g_heap_peak{0};

// Each block carries its size in front of it, kept at the alignment new must give, so that
// the count stays exact on release.
constexpr size_t kHeapHeader = alignof(std::max_align_t);

inline void* CountedAllocate(size_t size) {
  void* block = std::malloc(size + kHeapHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const size_t now = g_heap_in_use.fetch_add(size) + size;
  size_t peak = g_heap_peak.load();
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeapHeader;
}

inline void CountedRelease(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeapHeader;
  g_heap_in_use.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

// Starts a new peak from the bytes in use now, and returns them.
inline size_t StartHeapPeak() {
  const size_t now = g_heap_in_use.load();
  g_heap_peak.store(now);
  return now;
}

// The most bytes in use at once since StartHeapPeak returned `start`, less `start`.
inline size_t HeapPeakSince(size_t start) {
  return g_heap_peak.load() - start;
}

}  // namespace dactyra::bench

void* operator new(size_t size) {
  return dactyra::bench::CountedAllocate(size);
}
void* operator new[](size_t size) {
  return dactyra::bench::CountedAllocate(size);
}
void operator delete(void* pointer) noexcept {
  dactyra::bench::CountedRelease(pointer);
}
void operator delete[](void* pointer) noexcept {
  dactyra::bench::CountedRelease(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  dactyra::bench::CountedRelease(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  dactyra::bench::CountedRelease(pointer);
}
