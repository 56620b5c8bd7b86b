// Peak heap of an identification: every record given as a probe against all of them, at both
// speeds, through the engine's public API alone, so the same file builds against any engine
// tree's library and compares their workspaces:
//
//   identify_heap RECORD...
//
// The records are features records (`dactyra extract IMAGE --features FILE`). The figure is the
// most bytes in use at once from the first EngineIdentifyStart to the last EngineIdentifyEnd,
// less those in use before it, counted by the replaced global allocator.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/record_files.h"
#include "dactyra/engine.h"

namespace {

int Fail(const char* call, int32_t result) {
  std::fprintf(stderr, "identify_heap: %s failed with %d\n", call, static_cast<int>(result));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: identify_heap RECORD...\n");
    return 2;
  }
  std::vector<std::vector<uint8_t>> records(static_cast<size_t>(argc - 1));
  for (int k = 1; k < argc; ++k) {
    if (!dactyra::bench::ReadFeaturesRecord(argv[k], records[k - 1])) {
      std::fprintf(stderr, "identify_heap: %s is not a features record\n", argv[k]);
      return 1;
    }
  }
  const struct {
    const char* name;
    intptr_t value;
  } speeds[] = {{"High", DACTYRA_SPEED_HIGH}, {"Low", DACTYRA_SPEED_LOW}};
  // A fresh engine for each speed, so that each workspace is counted from nothing.
  for (const auto& speed : speeds) {
    if (const int32_t result = EngineInitialize(); result < 0) {
      return Fail("EngineInitialize", result);
    }
    // Raw similarities at threshold 0, as the matching benchmark runs them.
    EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
    EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
    if (const int32_t result =
            EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, speed.value, nullptr);
        result < 0) {
      return Fail("EngineSetParameter", result);
    }
    const size_t before = dactyra::bench::StartHeapPeak();
    int64_t similarity_sum = 0;
    for (const std::vector<uint8_t>& probe : records) {
      if (const int32_t result = EngineIdentifyStart(probe.data(), nullptr); result < 0) {
        return Fail("EngineIdentifyStart", result);
      }
      for (const std::vector<uint8_t>& candidate : records) {
        const int32_t similarity = EngineIdentifyNext(candidate.data(), nullptr, nullptr);
        if (similarity < 0) return Fail("EngineIdentifyNext", similarity);
        similarity_sum += similarity;
      }
      EngineIdentifyEnd(nullptr);
    }
    // The sum shows that both builds did the same work.
    std::printf("%s: %zu x %zu identifications, similarity sum %lld, peak heap %.1f KiB\n",
                speed.name, records.size(), records.size(), static_cast<long long>(similarity_sum),
                dactyra::bench::HeapPeakSince(before) / 1024.0);
    EngineFinalize();
  }
  return 0;
}
