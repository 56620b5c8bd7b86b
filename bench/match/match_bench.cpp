// Matching speed on FVC2002 templates: the records of DB1_B (extracted once at 500 dpi) are
// the probes and the candidates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "imaging/image_format.h"

namespace {

const std::vector<std::vector<uint8_t>>& Templates() {
  static const std::vector<std::vector<uint8_t>> templates = [] {
    std::vector<std::vector<uint8_t>> records;
    const std::string folder = std::string(DACTYRA_SHARED_DATA) + "/fvc2002/DB1_B";
    std::error_code error;
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() == ".tif") files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      dactyra::CGrayImage image;
      if (dactyra::LoadImageFile(image, file) == nullptr) continue;
      std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
      int32_t size = 0;
      const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), 500,
                                           record.data(), &size, nullptr);
      if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
      record.resize(size);
      records.push_back(std::move(record));
    }
    return records;
  }();
  return templates;
}

class MatchFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State& state) override {
    EngineInitialize();
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, state.range(0), nullptr);
    EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
    EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  }
  void TearDown(const benchmark::State&) override { EngineFinalize(); }

 protected:
  bool HaveTemplates(benchmark::State& state) {
    if (Templates().size() < 2) {
      state.SkipWithError("FVC2002 DB1_B not available");
      return false;
    }
    return true;
  }
};

BENCHMARK_DEFINE_F(MatchFixture, PrepareProbe)(benchmark::State& state) {
  if (!HaveTemplates(state)) return;
  const auto& templates = Templates();
  size_t k = 0;
  for (auto _ : state) {
    EngineIdentifyStart(templates[k++ % templates.size()].data(), nullptr);
    EngineIdentifyEnd(nullptr);
  }
}

// One probe against all other templates, probe after probe; items = matches.
BENCHMARK_DEFINE_F(MatchFixture, IdentifyNext)(benchmark::State& state) {
  if (!HaveTemplates(state)) return;
  const auto& templates = Templates();
  size_t probe = 0, candidate = 1;
  EngineIdentifyStart(templates[0].data(), nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EngineIdentifyNext(templates[candidate].data(), nullptr, nullptr));
    if (++candidate == templates.size()) {
      state.PauseTiming();
      EngineIdentifyEnd(nullptr);
      probe = (probe + 1) % templates.size();
      EngineIdentifyStart(templates[probe].data(), nullptr);
      candidate = 0;
      state.ResumeTiming();
    }
  }
  EngineIdentifyEnd(nullptr);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_DEFINE_F(MatchFixture, Verify)(benchmark::State& state) {
  if (!HaveTemplates(state)) return;
  const auto& templates = Templates();
  size_t k = 0;
  for (auto _ : state) {
    const auto& a = templates[k % templates.size()];
    const auto& b = templates[(k * 7 + 1) % templates.size()];
    benchmark::DoNotOptimize(EngineVerify(a.data(), b.data(), nullptr, nullptr));
    ++k;
  }
}

BENCHMARK_REGISTER_F(MatchFixture, PrepareProbe)
    ->ArgName("speed")
    ->Arg(DACTYRA_SPEED_LOW)
    ->Arg(DACTYRA_SPEED_HIGH);
BENCHMARK_REGISTER_F(MatchFixture, IdentifyNext)
    ->ArgName("speed")
    ->Arg(DACTYRA_SPEED_LOW)
    ->Arg(DACTYRA_SPEED_HIGH);
BENCHMARK_REGISTER_F(MatchFixture, Verify)
    ->ArgName("speed")
    ->Arg(DACTYRA_SPEED_LOW)
    ->Arg(DACTYRA_SPEED_HIGH);

}  // namespace

BENCHMARK_MAIN();
