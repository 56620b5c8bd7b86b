#include "database/fingerprint_store.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "facade/engine_facade.h"

namespace dactyra {

namespace {

// G of a features record, 0..255; an engine error is raised.
int32_t ReadG(const uint8_t* features) {
  const int32_t g = EngineCheck(FeaturesGetG(features));
  if (g >= CFingerprintStore::kBucketCount) {
    EngineCheck(DACTYRA_E_FEATURES_FORMAT);
    return 0;  // not reached (the check raises); the compiler sees the index bounded
  }
  return g;
}

}  // namespace

uint32_t StoredFingerIdLength(const char* finger_id, uint32_t length) {
  if (finger_id == nullptr) return 0;
  if (length <= kMaxFingerIdLength) return length;
  // The byte after the cut must begin a character, not continue one (10xxxxxx). A UTF-8
  // character has at most three continuation bytes; text that is not UTF-8 is cut at most
  // that far back.
  uint32_t cut = kMaxFingerIdLength;
  for (int step = 0; step < 3 && cut > 0; ++step) {
    if ((static_cast<unsigned char>(finger_id[cut]) & 0xC0) != 0x80) break;
    --cut;
  }
  return cut;
}

std::string StoredFingerId(const std::string& finger_id) {
  return finger_id.substr(
      0, StoredFingerIdLength(finger_id.data(), static_cast<uint32_t>(finger_id.size())));
}

CFingerprintStore::CFingerprintStore() = default;

CFingerprintStore::~CFingerprintStore() {
  ClearRecords();
}

int32_t CFingerprintStore::AddRecord(int32_t record_id, const uint8_t* features,
                                     uint32_t features_length, const char* finger_id,
                                     uint32_t finger_id_length) {
  // The heap's size prefix is 16 bits and the table's column holds 10,000 bytes: refuse
  // what could not be stored whole rather than cut it.
  if (features_length > kMaxFeaturesLength) {
    throw CException("Can not add record to the database");
  }
  const int32_t g = ReadG(features);
  RecordArray<FingerprintRecord>& bucket = buckets_[g];
  bucket.MakeRoom();
  all_.MakeRoom();

  auto* record = static_cast<FingerprintRecord*>(
      heap_.Allocate(static_cast<uint16_t>(sizeof(FingerprintRecord))));
  record->index = all_.Count();
  record->bucket_position = bucket.Count();
  record->record_id = record_id;
  record->features = nullptr;
  record->features_length = 0;
  record->finger_id_length = 0;
  record->finger_id[0] = '\0';

  auto* copy = static_cast<uint8_t*>(heap_.Allocate(static_cast<uint16_t>(features_length)));
  if (features_length != 0) std::memcpy(copy, features, features_length);
  record->features = copy;
  record->features_length = features_length;

  const uint32_t id_length = StoredFingerIdLength(finger_id, finger_id_length);
  if (id_length != 0) std::memcpy(record->finger_id, finger_id, id_length);
  record->finger_id[id_length] = '\0';
  record->finger_id_length = id_length;

  bucket.Append(record);
  all_.Append(record);
  return record->index;
}

const FingerprintRecord* CFingerprintStore::Record(int32_t index) const {
  if (index < 0 || index >= all_.Count()) {
    throw CException("Database record index out of bounds");
  }
  return all_[index];
}

int32_t CFingerprintStore::GetRecordId(int32_t index) const {
  return Record(index)->record_id;
}

const uint8_t* CFingerprintStore::GetFeatures(int32_t index) const {
  return Record(index)->features;
}

uint32_t CFingerprintStore::GetFeaturesLength(int32_t index) const {
  return Record(index)->features_length;
}

std::string CFingerprintStore::GetFingerId(int32_t index) const {
  const FingerprintRecord* record = Record(index);
  return std::string(record->finger_id, record->finger_id_length);
}

void CFingerprintStore::SetRecordId(int32_t index, int32_t record_id) {
  if (index < 0 || index >= all_.Count()) {
    throw CException("Database record index out of bounds");
  }
  all_[index]->record_id = record_id;
}

void CFingerprintStore::RemoveLastRecord() {
  if (all_.Count() == 0) return;
  const FingerprintRecord* last = all_[all_.Count() - 1];
  buckets_[ReadG(last->features)].RemoveLast();
  all_.RemoveLast();
  // A prepared set that covers the record taken back would lend its block to the record
  // added next at that index.
  std::lock_guard<std::mutex> lock(prepared_mutex_);
  if (prepared_ && prepared_->Count() > all_.Count()) prepared_.reset();
}

void CFingerprintStore::StartGSearch(const uint8_t* query_features, GCursor* cursor) const {
  const int32_t g = ReadG(query_features);
  cursor->start = g;
  cursor->current = g;
  cursor->position = -1;
}

int32_t CFingerprintStore::NextGCandidate(GCursor* cursor) const {
  constexpr int32_t kEnd = -1;
  constexpr int32_t kFirstOutOfRange = kBucketCount - 1;  // bucket 255 only as the start
  const int32_t start = cursor->start;
  ++cursor->position;
  for (;;) {
    const RecordArray<FingerprintRecord>& bucket = buckets_[cursor->current];
    if (cursor->position < bucket.Count()) return bucket[cursor->position]->index;

    // Zigzag around start: start, start+1, start-1, start+2, start-2, ...
    const int32_t d = cursor->current - start;
    int32_t next = d == 0 ? start + 1 : (d > 0 ? start - d : start - d + 1);
    if (next >= kFirstOutOfRange) {
      next = start - (next - start);  // only the lower side is left
      if (next < 0) return kEnd;
    } else if (next < 0) {
      next = start + (start - next) + 1;  // only the upper side is left
      if (next >= kFirstOutOfRange) return kEnd;
    }
    cursor->current = next;
    cursor->position = 0;
  }
}

void CFingerprintStore::EndGSearch(GCursor* /*cursor*/) const {}

std::shared_ptr<const CPreparedCandidates> CFingerprintStore::PreparedCandidates(
    const EngineContext* context, int32_t threads) const {
  std::lock_guard<std::mutex> lock(prepared_mutex_);
  std::shared_ptr<const CPreparedCandidates> kept = prepared_;
  if (kept && !kept->Fits(context)) {
    // Not kept while the next set is built: the searches that hold it keep it alive.
    kept.reset();
    prepared_.reset();
  }
  if (kept && kept->Count() == all_.Count()) return kept;
  std::vector<const uint8_t*> records(static_cast<size_t>(all_.Count()));
  for (int32_t r = 0; r < all_.Count(); ++r) records[r] = all_[r]->features;
  prepared_ = std::make_shared<const CPreparedCandidates>(records, context, threads, kept);
  return prepared_;
}

size_t CFingerprintStore::GetPreparedMemoryUsage() const {
  std::lock_guard<std::mutex> lock(prepared_mutex_);
  return prepared_ ? prepared_->MemoryUsage() : 0;
}

void CFingerprintStore::ClearRecords() {
  {
    std::lock_guard<std::mutex> lock(prepared_mutex_);
    prepared_.reset();
  }
  heap_.FreeAll();
  for (auto& bucket : buckets_) bucket.Free();
  all_.Free();
}

size_t CFingerprintStore::GetMemoryUsage() const {
  size_t bytes = static_cast<size_t>(heap_.GetBlockCount()) * heap_.GetBlockSize();
  for (const auto& bucket : buckets_) {
    bytes += static_cast<size_t>(bucket.Capacity()) * sizeof(FingerprintRecord*);
  }
  bytes += static_cast<size_t>(all_.Capacity()) * sizeof(FingerprintRecord*);
  return bytes;
}

}  // namespace dactyra
