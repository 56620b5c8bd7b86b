// Records for the benchmarks that need a large database: composed features records (no image
// set needed) and a database file of any number of rows written straight through SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "database/fingerprint_database.h"

namespace dactyra::bench {

// 320 features records of 40 minutiae with curvature and quality, all different.
inline std::vector<std::vector<uint8_t>> ComposedRecords() {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> features(DACTYRA_MAX_FEATURES_SIZE);
  for (int r = 0; r < 320; ++r) {
    Minutia minutiae[40];
    for (int i = 0; i < 40; ++i) {
      minutiae[i].x = (r * 31 + i * 97) % 480;
      minutiae[i].y = (r * 17 + i * 61) % 560;
      minutiae[i].type = 1 + (r + i) % 2;
      minutiae[i].direction = static_cast<uint8_t>((r * 7 + i * 13) % 240);
      minutiae[i].curvature = static_cast<uint8_t>((r + i * 5) % 200);
      minutiae[i].quality = static_cast<uint8_t>(40 + (r * 3 + i) % 200);
    }
    const int32_t size = FeaturesCompose(static_cast<uint8_t>(60 + r % 120), 40, minutiae, 0,
                                         nullptr, 0, 0, nullptr, features.data());
    if (size > 0) records.emplace_back(features.begin(), features.begin() + size);
  }
  return records;
}

// A new database file of count rows, the records repeated, eight rows per finger ID.
inline void WriteDatabase(const std::string& file, const std::vector<std::vector<uint8_t>>& records,
                          int count) {
  CFingerprintDatabase::CreateFromTemplate(file);
  if (count == 0 || records.empty()) return;
  sqlite3* connection = nullptr;
  sqlite3_open(file.c_str(), &connection);
  sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(connection, "INSERT INTO Fingerprints (Features, FingerID) VALUES (?1, ?2)",
                     -1, &insert, nullptr);
  for (int i = 0; i < count; ++i) {
    const auto& record = records[static_cast<size_t>(i) % records.size()];
    const std::string finger_id = "finger " + std::to_string(i / 8);
    sqlite3_bind_blob(insert, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, finger_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(connection);
}

}  // namespace dactyra::bench
