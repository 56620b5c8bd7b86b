// The standard and the accurate matching profile side by side on the FVC2002 B sets:
// - Identify: 1:N on DB1_B, each of the 80 prints in turn a probe against its set's 80
//   records repeated to 8,000, probe preparation included; items are comparisons.
// - Extract: every image of the four sets at its resolution (DB2 at 569 dpi), ms per image.
// - StoredRecord: the bytes the record store holds per record with 100,000 records loaded
//   (the four sets' records repeated), which is all that identification keeps per record;
//   the context's matching workspace is one per context whatever the store's size, and
//   Identify reports its peak heap.
// The argument is the profile: 0 standard, 1 accurate. Raw similarities at threshold 0, as
// the tool's evaluation runs them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "dactyra/engine.h"
#include "database/fingerprint_store.h"
#include "imaging/image_format.h"

namespace {

struct Image {
  dactyra::CGrayImage pixels;
  int32_t dpi;
};

const std::vector<Image>& Images(int set) {
  static std::vector<Image> sets[5];
  std::vector<Image>& images = sets[set];
  if (!images.empty()) return images;
  const std::string folder =
      std::string(DACTYRA_SHARED_DATA) + "/fvc2002/DB" + std::to_string(set) + "_B";
  std::error_code error;
  std::vector<std::string> files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".tif") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    Image image;
    image.dpi = set == 2 ? 569 : 500;
    if (dactyra::LoadImageFile(image.pixels, file) != nullptr) images.push_back(std::move(image));
  }
  return images;
}

// The records of one set under the global context's current parameters.
std::vector<std::vector<uint8_t>> Records(int set) {
  std::vector<std::vector<uint8_t>> records;
  for (const Image& image : Images(set)) {
    std::vector<uint8_t> pixels(image.pixels.Pixels(), image.pixels.Pixels() + image.pixels.Size());
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    const int32_t result = EngineExtract(image.pixels.Width(), image.pixels.Height(), pixels.data(),
                                         image.dpi, record.data(), &size, nullptr);
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
    record.resize(static_cast<size_t>(size));
    records.push_back(std::move(record));
  }
  return records;
}

class ProfileFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State& state) override {
    EngineInitialize();
    EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, state.range(0), nullptr);
    EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
    EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  }
  void TearDown(const benchmark::State&) override { EngineFinalize(); }

 protected:
  bool HaveImages(benchmark::State& state) {
    for (int set = 1; set <= 4; ++set) {
      if (Images(set).size() < 2) {
        state.SkipWithError("the FVC2002 B sets are not available");
        return false;
      }
    }
    return true;
  }
};

constexpr int kRepeats = 100;  // 80 records repeated to 8,000

BENCHMARK_DEFINE_F(ProfileFixture, Identify)(benchmark::State& state) {
  if (!HaveImages(state)) return;
  const std::vector<std::vector<uint8_t>> records = Records(1);
  size_t probe = 0;
  int64_t comparisons = 0;
  int64_t similarity_sum = 0;
  const size_t heap_before = dactyra::bench::StartHeapPeak();
  for (auto _ : state) {
    EngineIdentifyStart(records[probe].data(), nullptr);
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      for (const std::vector<uint8_t>& candidate : records) {
        similarity_sum += EngineIdentifyNext(candidate.data(), nullptr, nullptr);
      }
    }
    EngineIdentifyEnd(nullptr);
    comparisons += kRepeats * static_cast<int64_t>(records.size());
    probe = (probe + 1) % records.size();
  }
  benchmark::DoNotOptimize(similarity_sum);
  state.SetItemsProcessed(comparisons);
  state.counters["workspace_peak_KiB"] =
      static_cast<double>(dactyra::bench::HeapPeakSince(heap_before)) / 1024;
}

BENCHMARK_DEFINE_F(ProfileFixture, Extract)(benchmark::State& state) {
  if (!HaveImages(state)) return;
  int64_t images = 0;
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  for (auto _ : state) {
    for (int set = 1; set <= 4; ++set) {
      for (const Image& image : Images(set)) {
        std::vector<uint8_t> pixels(image.pixels.Pixels(),
                                    image.pixels.Pixels() + image.pixels.Size());
        int32_t size = 0;
        benchmark::DoNotOptimize(EngineExtract(image.pixels.Width(), image.pixels.Height(),
                                               pixels.data(), image.dpi, record.data(), &size,
                                               nullptr));
        ++images;
      }
    }
  }
  state.SetItemsProcessed(images);
  state.counters["time_per_image"] = benchmark::Counter(
      static_cast<double>(images), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int32_t kStoredRecords = 100000;

BENCHMARK_DEFINE_F(ProfileFixture, StoredRecord)(benchmark::State& state) {
  if (!HaveImages(state)) return;
  std::vector<std::vector<uint8_t>> records;
  for (int set = 1; set <= 4; ++set) {
    for (std::vector<uint8_t>& record : Records(set)) records.push_back(std::move(record));
  }
  double record_bytes = 0;
  for (const auto& record : records) record_bytes += static_cast<double>(record.size());
  size_t usage = 0;
  for (auto _ : state) {
    dactyra::CFingerprintStore store;
    for (int32_t k = 0; k < kStoredRecords; ++k) {
      const std::vector<uint8_t>& record = records[static_cast<size_t>(k) % records.size()];
      store.AddRecord(k + 1, record.data(), static_cast<uint32_t>(record.size()), "finger", 6);
    }
    usage = store.GetMemoryUsage();
  }
  state.counters["record_bytes"] = record_bytes / static_cast<double>(records.size());
  state.counters["store_bytes_per_record"] = static_cast<double>(usage) / kStoredRecords;
}

BENCHMARK_REGISTER_F(ProfileFixture, Identify)
    ->ArgName("profile")
    ->Arg(DACTYRA_PROFILE_STANDARD)
    ->Arg(DACTYRA_PROFILE_ACCURATE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(ProfileFixture, Extract)
    ->ArgName("profile")
    ->Arg(DACTYRA_PROFILE_STANDARD)
    ->Arg(DACTYRA_PROFILE_ACCURATE)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(ProfileFixture, StoredRecord)
    ->ArgName("profile")
    ->Arg(DACTYRA_PROFILE_STANDARD)
    ->Arg(DACTYRA_PROFILE_ACCURATE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
