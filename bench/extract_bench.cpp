// Extraction speed on every image of the four FVC2002 B sets at their true resolutions,
// single-threaded: per set the median and 90th percentile of the milliseconds per image, and
// the peak heap in use during one extraction (counted by the replaced global allocator).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/heap_counter.h"
#include "extract/extractor.h"
#include "tests/extract/fvc_images.h"

namespace {

using dactyra::testing::GrayPicture;

std::vector<GrayPicture> LoadSet(const dactyra::testing::FvcSet& set) {
  std::vector<GrayPicture> pictures;
  for (int finger = 101; finger <= 110; ++finger) {
    for (int take = 1; take <= 8; ++take) {
      GrayPicture picture;
      if (dactyra::testing::ReadPlainTiff(
              dactyra::testing::FvcPath(DACTYRA_SHARED_DATA, set, finger, take), &picture)) {
        pictures.push_back(std::move(picture));
      }
    }
  }
  return pictures;
}

// CPU time of this thread: on a shared machine it shows the work done, free of waiting.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, int percent) {
  std::sort(values.begin(), values.end());
  const size_t index = (values.size() - 1) * percent / 100;
  return values[index];
}

void BM_ExtractSet(benchmark::State& state) {
  const dactyra::testing::FvcSet& set = dactyra::testing::kFvcSets[state.range(0)];
  const std::vector<GrayPicture> pictures = LoadSet(set);
  if (pictures.empty()) {
    state.SkipWithError("FVC2002 set not found");
    return;
  }
  dactyra::ExtractionParams params;  // the "General" mode defaults, binarized image returned
  auto out = std::make_unique<dactyra::FeaturesData>();
  std::vector<uint8_t> pixels;
  std::vector<double> ms, cpu_ms;
  size_t peak = 0;
  for (auto _ : state) {
    for (const GrayPicture& picture : pictures) {
      pixels = picture.pixels;
      const size_t before = dactyra::bench::StartHeapPeak();
      const double cpu_start = ThreadCpuMs();
      const auto start = std::chrono::steady_clock::now();
      const int32_t result = dactyra::ExtractFeatures(params, picture.width, picture.height,
                                                      pixels.data(), set.dpi, out.get());
      const auto stop = std::chrono::steady_clock::now();
      cpu_ms.push_back(ThreadCpuMs() - cpu_start);
      benchmark::DoNotOptimize(result);
      ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
      peak = std::max(peak, dactyra::bench::HeapPeakSince(before));
    }
  }
  state.SetLabel(set.name);
  state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
  state.counters["images"] = static_cast<double>(pictures.size());
  state.counters["median_ms"] = Percentile(ms, 50);
  state.counters["p90_ms"] = Percentile(ms, 90);
  state.counters["cpu_median_ms"] = Percentile(cpu_ms, 50);
  state.counters["cpu_p90_ms"] = Percentile(cpu_ms, 90);
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(BM_ExtractSet)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
