// The in-memory record store: every enrolled record (record ID, features, finger ID) held in
// order of addition and, a second time, in 256 buckets by the features record's G value, so
// that identification can visit the records whose G is nearest the query's first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "dactyra/engine.h"
#include "database/prepared_candidates.h"
#include "database/record_array.h"
#include "database/so_heap.h"

namespace dactyra {

// The longest features record the store and the database table take.
constexpr uint32_t kMaxFeaturesLength = 10000;
// The longest finger ID in bytes; longer ones are cut (see StoredFingerIdLength).
constexpr uint32_t kMaxFingerIdLength = 50;

// How many bytes of a finger ID the store keeps: all of them up to kMaxFingerIdLength, else
// as many as fit without cutting a UTF-8 character in two (the column is read as UTF-8 by
// every SQLite client).
uint32_t StoredFingerIdLength(const char* finger_id, uint32_t length);
// The finger ID as the store keeps it: what the log shows and what comparisons with
// stored IDs use.
std::string StoredFingerId(const std::string& finger_id);

#pragma pack(push, 1)
// One stored record, carved unaligned from the SOHeap (hence packed).
struct FingerprintRecord {
  int32_t index;
  int32_t bucket_position;
  int32_t record_id;  // 0 while the record has no table row
  uint8_t* features;
  uint32_t features_length;
  uint32_t finger_id_length;
  char finger_id[kMaxFingerIdLength + 1];
};
#pragma pack(pop)

// State of one G-ordered walk, owned by the caller.
struct GCursor {
  int32_t start = 0;
  int32_t current = 0;
  int32_t position = -1;
};

class CFingerprintStore {
 public:
  static constexpr int32_t kBucketCount = 256;

  CFingerprintStore();
  virtual ~CFingerprintStore();
  CFingerprintStore(const CFingerprintStore&) = delete;
  CFingerprintStore& operator=(const CFingerprintStore&) = delete;

  // Copies the record into the store and returns its index. Raises the engine error when the
  // features record's G can not be read, and "Can not add record to the database" for a
  // features record longer than kMaxFeaturesLength; nothing is added then.
  int32_t AddRecord(int32_t record_id, const uint8_t* features, uint32_t features_length,
                    const char* finger_id, uint32_t finger_id_length);

  int32_t GetRecordCount() const { return all_.Count(); }
  // The getters raise "Database record index out of bounds" for an index outside
  // 0..count-1.
  int32_t GetRecordId(int32_t index) const;
  // Valid until the store is emptied.
  const uint8_t* GetFeatures(int32_t index) const;
  uint32_t GetFeaturesLength(int32_t index) const;
  std::string GetFingerId(int32_t index) const;

  // The G walk: records in order of closeness of their G to the query's G (start, start+1,
  // start-1, start+2, ...), each bucket in order of addition. NextGCandidate gives -1 when
  // every bucket in range has been walked.
  void StartGSearch(const uint8_t* query_features, GCursor* cursor) const;
  int32_t NextGCandidate(GCursor* cursor) const;
  void EndGSearch(GCursor* cursor) const;

  void ClearRecords();

  // The prepared candidates of every record for the matching parameters of context (null: the
  // global context), for identification and the ROC: the set kept when it fits them, with the
  // records added since prepared to it; else a set built anew, on `threads` threads. Callable
  // from several threads at once while no record is added or removed; a search holds the set
  // it was given, also while the next one is built. Raises std::bad_alloc.
  std::shared_ptr<const CPreparedCandidates> PreparedCandidates(const EngineContext* context,
                                                                int32_t threads) const;
  // Bytes held by the prepared candidates kept (0 when none are).
  size_t GetPreparedMemoryUsage() const;

  // Bytes held: heap blocks and record arrays.
  size_t GetMemoryUsage() const;
  int32_t GetBucketCount(int32_t g) const { return buckets_[g].Count(); }
  int32_t GetBucketCapacity(int32_t g) const { return buckets_[g].Capacity(); }
  int32_t GetRecordCapacity() const { return all_.Capacity(); }

 protected:
  // Pre-sizes the all-records array so that loading `count` records does not regrow it.
  void ReserveRecords(int32_t capacity) { all_.Reserve(capacity); }
  void SetRecordId(int32_t index, int32_t record_id);
  // Takes back the record added last (its heap bytes stay taken until the store is emptied).
  void RemoveLastRecord();

 private:
  const FingerprintRecord* Record(int32_t index) const;

  // The last prepared set, dropped with the records; guarded for searches on other threads.
  mutable std::mutex prepared_mutex_;
  mutable std::shared_ptr<const CPreparedCandidates> prepared_;

  SOHeap heap_;
  RecordArray<FingerprintRecord> buckets_[kBucketCount];
  RecordArray<FingerprintRecord> all_{65536};
};

}  // namespace dactyra
