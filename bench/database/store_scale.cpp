// A large database as identification meets it: a file of N rows (the FVC2002 B records
// repeated, or composed ones without the images) is opened, which loads the records and
// prepares them for matching on every core the process may run on; then the prepared set is
// rebuilt for the other speed and back, and one probe is identified against every record.
//
//   store_scale [--records N] [--threads T] [--profile standard|accurate]
//
// Under the accurate profile (whose records keep the blocked orientations, and whose
// prepared blocks keep each minutia's edges to its nearest neighbours, whatever the speed)
// the records are extracted and matched with it; its "High" and "Low" figures are the same.
// Printed: the open's time, the preparation's time alone (a rebuild at the same speed), the
// memory of the store and of the prepared candidates per record, the identification's time
// and rate on T threads (default: every core allowed), and the process's peak resident set.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/database/record_sets.h"
#include "dactyra/engine.h"
#include "database/fingerprint_database.h"
#include "imaging/image_format.h"
#include "matching/parallel_matching.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<std::vector<uint8_t>> FvcRecords() {
  std::vector<std::vector<uint8_t>> records;
  const std::pair<const char*, int32_t> folders[] = {
      {"DB1_B", 500}, {"DB2_B", 569}, {"DB3_B", 500}, {"DB4_B", 500}};
  std::vector<uint8_t> features(DACTYRA_MAX_FEATURES_SIZE);
  for (const auto& [folder, dpi] : folders) {
    const std::filesystem::path dir =
        std::filesystem::path(DACTYRA_SHARED_DATA) / "fvc2002" / folder;
    std::error_code error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      dactyra::CGrayImage image;
      if (dactyra::LoadImageFile(image, file) == nullptr) continue;
      int32_t size = 0;
      const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), dpi,
                                           features.data(), &size, nullptr);
      if ((result >= 0 || result == DACTYRA_E_LOW_QUALITY) && size > 0) {
        records.emplace_back(features.begin(), features.begin() + size);
      }
    }
  }
  return records;
}

class CountingReport : public dactyra::IIdentificationReport {
 public:
  void Started(int32_t) override {}
  bool Results(const dactyra::IdentificationItem*, int32_t) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  int32_t count = 1000000;
  int32_t threads = dactyra::PreparationThreadCount();
  bool accurate = false;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (std::strcmp(argv[k], "--records") == 0) count = std::atoi(argv[k + 1]);
    if (std::strcmp(argv[k], "--threads") == 0) threads = std::atoi(argv[k + 1]);
    if (std::strcmp(argv[k], "--profile") == 0)
      accurate = std::strcmp(argv[k + 1], "accurate") == 0;
  }
  EngineInitialize();
  if (accurate)
    EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE, nullptr);
  std::vector<std::vector<uint8_t>> records = FvcRecords();
  const bool extracted = records.size() >= 100;
  if (!extracted) records = dactyra::bench::ComposedRecords();

  char folder_pattern[] = "/tmp/dactyra-scale-XXXXXX";
  if (::mkdtemp(folder_pattern) == nullptr) return 1;
  const std::string file = std::string(folder_pattern) + "/large.db";
  dactyra::bench::WriteDatabase(file, records, count);

  dactyra::CFingerprintDatabase db;
  auto start = Clock::now();
  db.Open(dactyra::CFingerprintDatabase::kProvider, file, "", "", nullptr);
  const double open = Seconds(start);

  // The preparation alone: rebuilt for speed Low, then for High again, as the open made it.
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW, nullptr);
  start = Clock::now();
  db.PreparedCandidates(nullptr, threads);
  const double prepare_low = Seconds(start);
  const double prepared_low = static_cast<double>(db.GetPreparedMemoryUsage()) / count;
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, nullptr);
  start = Clock::now();
  db.PreparedCandidates(nullptr, threads);
  const double prepare_high = Seconds(start);
  const double prepared_high = static_cast<double>(db.GetPreparedMemoryUsage()) / count;

  std::printf(
      "%s profile, %d records (%s): open %.2f s (load %.2f s, preparation at High %.2f s on %d "
      "threads; at Low %.2f s)\n",
      accurate ? "accurate" : "standard", db.GetRecordCount(),
      extracted ? "FVC2002 DB1-4_B records" : "composed records", open, open - prepare_high,
      prepare_high, threads, prepare_low);
  std::printf(
      "store %.0f bytes a record; prepared candidates %.0f bytes a record at High, %.0f "
      "at Low\n",
      static_cast<double>(db.GetMemoryUsage()) / count, prepared_high, prepared_low);

  for (const auto& [name, speed] :
       {std::pair<const char*, int32_t>{"High", DACTYRA_SPEED_HIGH}, {"Low", DACTYRA_SPEED_LOW}}) {
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, speed, nullptr);
    db.PreparedCandidates(nullptr, threads);
    dactyra::IdentificationRequest request;
    request.probe = records[0].data();
    request.store = &db;
    request.use_g = false;
    request.match_all = true;
    request.thread_count = threads;
    CountingReport report;
    start = Clock::now();
    const dactyra::IdentificationOutcome outcome = dactyra::IdentifyInParallel(request, report);
    const double identify = Seconds(start);
    std::printf(
        "identification at %s: %lld records in %.2f s on %d threads (%.0f records/s; "
        "matching %.2f s)\n",
        name, static_cast<long long>(outcome.compared), identify, threads,
        static_cast<double>(outcome.compared) / identify, outcome.matching_time);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident set %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  db.Close();
  std::filesystem::remove_all(folder_pattern);
  EngineFinalize();
  return 0;
}
