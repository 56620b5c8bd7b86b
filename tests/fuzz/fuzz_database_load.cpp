// Fills the Fingerprints table with rows made from the input and opens the database. Each
// row: a kind byte, a 16-bit features length, the features bytes, a finger ID length byte
// and its characters. Kind bit 7 XORs the bytes into a valid record instead of taking them
// as they are, so that nearly valid records reach the deep checks.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"

namespace {

using dactyra::CException;
using dactyra::CFingerprintDatabase;
using dactyra::GCursor;

std::string DatabaseFile() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dactyra-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) abort();
    const std::string file = pattern + "/fuzz.db";
    CFingerprintDatabase::CreateFromTemplate(file);
    return file;
  }();
  return path;
}

std::vector<uint8_t> ValidRecord() {
  Minutia minutiae[40];
  for (int i = 0; i < 40; ++i) {
    minutiae[i] = Minutia{10 + i * 11,
                          20 + i * 9,
                          1 + i % 2,
                          static_cast<uint8_t>(i * 6),
                          static_cast<uint8_t>(i * 3),
                          static_cast<uint8_t>(100 + i)};
  }
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size = FeaturesCompose(90, 40, minutiae, 0, nullptr, 0, 0, nullptr, record.data());
  record.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return record;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + n);
    at_ += n;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Fill(sqlite3* connection, const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> valid = ValidRecord();
  sqlite3_exec(connection, "BEGIN; DELETE FROM Fingerprints;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(connection,
                     "INSERT INTO Fingerprints (ID, Features, FingerID) VALUES (?1, ?2, ?3)", -1,
                     &insert, nullptr);
  Reader reader(data, size);
  for (int row = 0; row < 64 && !reader.Empty(); ++row) {
    const uint8_t kind = reader.Byte();
    size_t length = reader.Byte();
    length |= static_cast<size_t>(reader.Byte()) << 8;
    length %= 12000;
    std::vector<uint8_t> features;
    if (kind & 0x80) {
      features = valid;
      const std::vector<uint8_t> mask = reader.Bytes(std::min<size_t>(length, 64));
      for (size_t i = 0; i < mask.size(); ++i)
        features[(i * 7 + kind) % features.size()] ^= mask[i];
      if (kind & 0x40) features.resize(length % (features.size() + 8));
    } else {
      features = reader.Bytes(length);
    }
    const std::vector<uint8_t> finger = reader.Bytes(reader.Byte() % 64);

    if (kind & 0x20) {
      sqlite3_bind_int64(insert, 1, (kind & 0x10) ? 5000000000LL + row : -row);
    } else {
      sqlite3_bind_null(insert, 1);
    }
    switch (kind & 0x03) {
      case 0:
      case 1:
        sqlite3_bind_blob(insert, 2,
                          features.empty() ? "" : static_cast<const void*>(features.data()),
                          static_cast<int>(features.size()), SQLITE_TRANSIENT);
        break;
      case 2:
        sqlite3_bind_text(insert, 2, reinterpret_cast<const char*>(features.data()),
                          static_cast<int>(features.size()), SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_null(insert, 2);
    }
    if (kind & 0x04) {
      sqlite3_bind_null(insert, 3);
    } else if (kind & 0x08) {
      sqlite3_bind_blob(insert, 3, finger.data(), static_cast<int>(finger.size()),
                        SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(insert, 3, reinterpret_cast<const char*>(finger.data()),
                        static_cast<int>(finger.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = DatabaseFile();
  static sqlite3* connection = [] {
    sqlite3* c = nullptr;
    sqlite3_open(file.c_str(), &c);
    sqlite3_exec(c, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    return c;
  }();
  Fill(connection, data, size);

  CFingerprintDatabase db;
  try {
    db.Open("SQLite", file, "", "", nullptr);
  } catch (const CException&) {
    if (db.IsConnected() || db.GetRecordCount() != 0) abort();  // a failed open leaves nothing
    return 0;
  }
  // Every record that got in is whole: valid to the byte, its walk ends.
  for (int32_t i = 0; i < db.GetRecordCount(); ++i) {
    const int32_t length = static_cast<int32_t>(db.GetFeaturesLength(i));
    if (FeaturesValidate(db.GetFeatures(i), length) != length) abort();
    if (db.GetFingerId(i).size() > 50) abort();
  }
  if (db.GetRecordCount() > 0) {
    GCursor cursor;
    db.StartGSearch(db.GetFeatures(0), &cursor);
    int32_t visited = 0;
    while (db.NextGCandidate(&cursor) != -1) {
      if (++visited > db.GetRecordCount()) abort();
    }
    // Bucket 255 is walked only from a query whose own G is 255.
    const int32_t expected =
        db.GetRecordCount() - (cursor.start == 255 ? 0 : db.GetBucketCount(255));
    if (visited != expected) abort();
  }
  db.Close();
  return 0;
}
