// Opening a database of 100,000 records (loaded records per second, the store's memory) and
// the cost of one enrollment written with a full sync.
//
// The records are extracted from the FVC2002 B sets when they and extraction are available,
// repeated to 100,000; otherwise composed records of 40 minutiae with curvature and quality.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/database/record_sets.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "imaging/image_format.h"

namespace dactyra {
namespace {

constexpr int kRecordCount = 100000;

struct RecordSet {
  std::vector<std::vector<uint8_t>> records;
  std::string source;
};

RecordSet ExtractFvcRecords() {
  RecordSet set;
  const std::pair<const char*, int32_t> folders[] = {
      {"DB1_B", 500}, {"DB2_B", 569}, {"DB3_B", 500}, {"DB4_B", 500}};
  if (EngineInitialize() < 0) return set;
  std::vector<uint8_t> features(DACTYRA_MAX_FEATURES_SIZE);
  for (const auto& [folder, dpi] : folders) {
    const std::filesystem::path dir =
        std::filesystem::path(DACTYRA_SHARED_DATA) / "fvc2002" / folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      CGrayImage image;
      if (LoadImageFile(image, entry.path().string()) == nullptr) continue;
      int32_t size = 0;
      const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), dpi,
                                           features.data(), &size, nullptr);
      if ((result >= 0 || result == DACTYRA_E_LOW_QUALITY) && size > 0 &&
          static_cast<uint32_t>(size) <= kMaxFeaturesLength &&
          FeaturesValidate(features.data(), size) == size) {
        set.records.emplace_back(features.begin(), features.begin() + size);
      }
    }
  }
  EngineFinalize();
  set.source = "FVC2002 DB1-4_B, " + std::to_string(set.records.size()) + " extracted";
  return set;
}

RecordSet ComposedRecords() {
  RecordSet set;
  set.records = bench::ComposedRecords();
  set.source = "composed, 40 minutiae";
  return set;
}

const RecordSet& Records() {
  static const RecordSet set = [] {
    RecordSet extracted = ExtractFvcRecords();
    return extracted.records.size() >= 100 ? extracted : ComposedRecords();
  }();
  return set;
}

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dactyra-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A database file of kRecordCount rows, written straight through SQLite in one transaction.
const std::string& LargeDatabase() {
  static const std::string path = [] {
    static const std::string folder = TempFolder();
    std::atexit([] { std::filesystem::remove_all(folder); });
    const std::string file = folder + "/large.db";
    bench::WriteDatabase(file, Records().records, kRecordCount);
    return file;
  }();
  return path;
}

void BM_OpenDatabase(benchmark::State& state) {
  const std::string& path = LargeDatabase();
  CFingerprintDatabase db;
  double per_second = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    db.Open(CFingerprintDatabase::kProvider, path, "", "", nullptr);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // The figure the program logs: count * 1000 / elapsed milliseconds.
    if (ms > 0) per_second = static_cast<double>(db.GetRecordCount()) * 1000.0 / ms;
    state.PauseTiming();
    state.counters["store_MiB"] = static_cast<double>(db.GetMemoryUsage()) / (1 << 20);
    db.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecordCount);
  state.counters["logged_records_per_s"] = per_second;
  state.SetLabel(Records().source);
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond)->MinTime(3);

// One enrollment as the program makes it: the record is in the store and synced to disk.
void BM_EnrollRecord(benchmark::State& state) {
  const std::string folder = TempFolder();
  const std::string file = folder + "/enroll.db";
  CFingerprintDatabase::CreateFromTemplate(file);
  CFingerprintDatabase db;
  db.Open(CFingerprintDatabase::kProvider, file, "", "", nullptr);
  const auto& records = Records().records;
  size_t i = 0;
  for (auto _ : state) {
    const auto& record = records[i++ % records.size()];
    db.AddRecord(record.data(), static_cast<uint32_t>(record.size()), "enrolled");
  }
  state.SetItemsProcessed(state.iterations());
  db.Close();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EnrollRecord)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
}  // namespace dactyra

BENCHMARK_MAIN();
