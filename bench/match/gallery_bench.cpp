// One-to-many matching as a stored database meets it: every record given is a probe against
// a gallery of the records repeated (8,000 for the 80 of an FVC2002 set), its preparation
// included, on one thread, at both speeds, through the engine's public API alone, so that the
// same file builds against any engine tree's library:
//
//   gallery_bench [--copies N] [--speed high|low] [--profile standard|accurate] [--records-only]
//                 RECORD...
//
// The accurate profile has no speed: it is run once, under the name "accurate".
// With an engine that prepares candidates (DACTYRA_MAX_PREPARED_SIZE), the gallery's blocks
// are prepared first (timed apart) and matched with EngineIdentifyNextPrepared; with
// --records-only, or with an engine without them, every comparison starts from the record.
// The figures are thread CPU time; the similarity sum shows that two builds did the same work.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/record_files.h"
#include "dactyra/engine.h"

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int Fail(const char* call, int32_t result) {
  std::fprintf(stderr, "gallery_bench: %s failed with %d\n", call, static_cast<int>(result));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int copies = 100;
  bool records_only = false;
  const char* only_speed = nullptr;
  bool accurate = false;
  std::vector<std::vector<uint8_t>> probes;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--copies") == 0 && k + 1 < argc) {
      copies = std::atoi(argv[++k]);
    } else if (std::strcmp(argv[k], "--speed") == 0 && k + 1 < argc) {
      only_speed = argv[++k];
    } else if (std::strcmp(argv[k], "--profile") == 0 && k + 1 < argc) {
      accurate = std::strcmp(argv[++k], "accurate") == 0;
    } else if (std::strcmp(argv[k], "--records-only") == 0) {
      records_only = true;
    } else {
      probes.emplace_back();
      if (!dactyra::bench::ReadFeaturesRecord(argv[k], probes.back())) {
        std::fprintf(stderr, "gallery_bench: %s is not a features record\n", argv[k]);
        return 1;
      }
    }
  }
  if (probes.empty() || copies < 1) {
    std::fprintf(stderr,
                 "usage: gallery_bench [--copies N] [--speed high|low] "
                 "[--profile standard|accurate] [--records-only] RECORD...\n");
    return 2;
  }
  // The gallery's records one after another in one buffer, as a store carves them from its
  // blocks in order of addition.
  std::vector<uint8_t> gallery_bytes;
  std::vector<size_t> gallery_offsets;
  for (int c = 0; c < copies; ++c) {
    for (const auto& record : probes) {
      gallery_offsets.push_back(gallery_bytes.size());
      gallery_bytes.insert(gallery_bytes.end(), record.begin(), record.end());
    }
  }
  std::vector<const uint8_t*> gallery;
  for (size_t offset : gallery_offsets) gallery.push_back(gallery_bytes.data() + offset);
#if !defined(DACTYRA_MAX_PREPARED_SIZE)
  records_only = true;
#endif
  if (const int32_t result = EngineInitialize(); result < 0)
    return Fail("EngineInitialize", result);
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  struct Speed {
    const char* name;
    intptr_t value;
  };
  std::vector<Speed> speeds = {{"high", DACTYRA_SPEED_HIGH}, {"low", DACTYRA_SPEED_LOW}};
  if (accurate) {
#if defined(DACTYRA_PARAM_MATCHING_PROFILE)
    EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, DACTYRA_PROFILE_ACCURATE, nullptr);
    speeds = {{"accurate", DACTYRA_SPEED_HIGH}};
    only_speed = nullptr;
#else
    std::fprintf(stderr, "gallery_bench: this engine has no accurate profile\n");
    return 2;
#endif
  }
  for (const Speed& speed : speeds) {
    if (only_speed != nullptr && std::strcmp(only_speed, speed.name) != 0) continue;
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, speed.value, nullptr);
    double preparation = 0;
    size_t prepared_bytes = 0;
#if defined(DACTYRA_MAX_PREPARED_SIZE)
    // The prepared blocks one after another as well.
    std::vector<uint8_t> prepared_blocks;
    std::vector<size_t> prepared_offsets;
    std::vector<int32_t> prepared_sizes;
    if (!records_only) {
      std::vector<uint8_t> block(DACTYRA_MAX_PREPARED_SIZE);
      const double start = ThreadSeconds();
      for (size_t r = 0; r < gallery.size(); ++r) {
        int32_t size = 0;
        const int32_t result = EnginePrepareCandidate(gallery[r], block.data(), &size, nullptr);
        if (result < 0) return Fail("EnginePrepareCandidate", result);
        prepared_offsets.push_back(prepared_blocks.size());
        prepared_sizes.push_back(size);
        prepared_blocks.insert(prepared_blocks.end(), block.begin(), block.begin() + size);
      }
      preparation = ThreadSeconds() - start;
      prepared_bytes = prepared_blocks.size();
    }
#endif
    int64_t similarity_sum = 0;
    const double start = ThreadSeconds();
    for (const auto& probe : probes) {
      if (const int32_t result = EngineIdentifyStart(probe.data(), nullptr); result < 0) {
        return Fail("EngineIdentifyStart", result);
      }
      for (size_t r = 0; r < gallery.size(); ++r) {
        int32_t similarity = 0;
#if defined(DACTYRA_MAX_PREPARED_SIZE)
        if (!records_only) {
          similarity =
              EngineIdentifyNextPrepared(gallery[r], prepared_blocks.data() + prepared_offsets[r],
                                         prepared_sizes[r], nullptr, nullptr);
        } else {
          similarity = EngineIdentifyNext(gallery[r], nullptr, nullptr);
        }
#else
        similarity = EngineIdentifyNext(gallery[r], nullptr, nullptr);
#endif
        if (similarity < 0) return Fail("EngineIdentifyNext", similarity);
        similarity_sum += similarity;
      }
      EngineIdentifyEnd(nullptr);
    }
    const double matching = ThreadSeconds() - start;
    const double comparisons =
        static_cast<double>(probes.size()) * static_cast<double>(gallery.size());
    std::printf("%s: %zu probes x %zu records, %.3f s, %.0f comparisons/s, similarity sum %lld",
                speed.name, probes.size(), gallery.size(), matching, comparisons / matching,
                static_cast<long long>(similarity_sum));
    if (!records_only) {
      std::printf("; preparation %.1f ms (%.2f us a record), %.0f bytes a record",
                  preparation * 1e3, preparation * 1e6 / static_cast<double>(gallery.size()),
                  static_cast<double>(prepared_bytes) / static_cast<double>(gallery.size()));
    }
    std::printf("\n");
  }
  EngineFinalize();
  return 0;
}
