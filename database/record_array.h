// A growable array of record pointers with the store's own growth steps: capacity doubles up
// to a limit, then grows by twice that limit at a time (buckets: 1, 2, 4, ... 1024, 2048,
// 3072, ...; all records: 1, 2, 4, ... 131072, 262144, 393216, ...).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dactyra {

template <typename T>
class RecordArray {
 public:
  // doubling_limit: the largest capacity that still doubles (512 for a G bucket, 65536 for
  // the all-records array).
  explicit RecordArray(int32_t doubling_limit = 512) : doubling_limit_(doubling_limit) {}
  ~RecordArray() { std::free(items_); }
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  T* operator[](int32_t i) const { return items_[i]; }

  // The step by which a full array of the given capacity grows.
  int32_t GrowthStep(int32_t capacity) const {
    if (capacity < 2) return 1;
    const bool power_of_two = (capacity & (capacity - 1)) == 0;
    if (power_of_two && capacity <= doubling_limit_) return capacity;
    return doubling_limit_ * 2;
  }

  // Grows by one step when full, so that one more item fits.
  void MakeRoom() {
    if (count_ < capacity_) return;
    Reserve(capacity_ + GrowthStep(capacity_));
  }

  // At least `capacity` slots; the contents are kept.
  void Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    void* grown = std::realloc(items_, static_cast<size_t>(capacity) * sizeof(T*));
    if (grown == nullptr) throw std::bad_alloc();
    items_ = static_cast<T**>(grown);
    capacity_ = capacity;
  }

  // Only after MakeRoom.
  void Append(T* item) { items_[count_++] = item; }
  // Only when not empty.
  void RemoveLast() { --count_; }

  void Free() {
    std::free(items_);
    items_ = nullptr;
    capacity_ = 0;
    count_ = 0;
  }

 private:
  int32_t doubling_limit_;
  T** items_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace dactyra
