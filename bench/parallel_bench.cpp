// Identification of one probe against 100,000 records and the ROC calculation over an
// FVC2002 set, each on one thread and on two. Records are extracted from the FVC2002 B sets
// (DB2 at 569 dpi, the others at 500 dpi) and repeated; without the images, composed records
// of 40 minutiae stand in and the label says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"
#include "imaging/image_format.h"
#include "matching/parallel_matching.h"
#include "roc/roc_calculation.h"
#include "roc/roc_curve.h"

namespace dactyra {
namespace {

struct Sample {
  std::string finger;
  std::vector<uint8_t> record;
};

std::vector<std::string> SetFiles(const std::string& set) {
  std::vector<std::string> files;
  std::error_code error;
  const std::string folder = std::string(DACTYRA_SHARED_DATA) + "/fvc2002/" + set;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".tif") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The set's images in file-name order (as `dactyra evaluate` takes a folder), finger IDs
// from the names FFF_I.
std::vector<Sample> ExtractSet(const std::string& set, int32_t dpi) {
  std::vector<Sample> samples;
  for (const std::string& file : SetFiles(set)) {
    CGrayImage image;
    if (LoadImageFile(image, file) == nullptr) continue;
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), dpi,
                                         record.data(), &size, nullptr);
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
    record.resize(size);
    const std::string name = std::filesystem::path(file).stem().string();
    samples.push_back(Sample{set + "/" + name.substr(0, name.rfind('_')), std::move(record)});
  }
  return samples;
}

std::vector<Sample> ComposedSamples() {
  std::vector<Sample> samples;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> x_of(60, 440), y_of(60, 520), byte_of(0, 239);
  for (int finger = 0; finger < 80; ++finger) {
    for (int impression = 0; impression < 4; ++impression) {
      std::vector<Minutia> minutiae(40);
      for (Minutia& m : minutiae) {
        m = Minutia{x_of(random),
                    y_of(random),
                    1 + byte_of(random) % 2,
                    static_cast<uint8_t>(byte_of(random)),
                    255,
                    255};
      }
      std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
      const int32_t size = FeaturesCompose(static_cast<uint8_t>(80 + finger), 40, minutiae.data(),
                                           0, nullptr, 0, 0, nullptr, record.data());
      record.resize(size > 0 ? size : 0);
      samples.push_back(Sample{"composed/" + std::to_string(finger), std::move(record)});
    }
  }
  return samples;
}

struct Data {
  std::vector<Sample> all;  // every set
  std::vector<Sample> db1;
  bool extracted = false;
};

const Data& Samples() {
  static const Data data = [] {
    Data d;
    EngineInitialize();
    d.db1 = ExtractSet("DB1_B", 500);
    d.all = d.db1;
    for (const auto& [set, dpi] : std::vector<std::pair<std::string, int32_t>>{
             {"DB2_B", 569}, {"DB3_B", 500}, {"DB4_B", 500}}) {
      std::vector<Sample> more = ExtractSet(set, dpi);
      d.all.insert(d.all.end(), more.begin(), more.end());
    }
    EngineFinalize();
    d.extracted = d.all.size() >= 2;
    if (!d.extracted) {
      d.all = ComposedSamples();
      d.db1 = d.all;
    }
    return d;
  }();
  return data;
}

constexpr int32_t kStoreSize = 100000;

// 100,000 records: the samples repeated, each repetition its own fingers.
const CFingerprintStore& LargeStore() {
  static const std::unique_ptr<CFingerprintStore> store = [] {
    EngineInitialize();
    auto s = std::make_unique<CFingerprintStore>();
    const std::vector<Sample>& samples = Samples().all;
    for (int32_t i = 0; i < kStoreSize; ++i) {
      const Sample& sample = samples[i % samples.size()];
      const std::string finger =
          sample.finger + "#" + std::to_string(i / static_cast<int32_t>(samples.size()));
      s->AddRecord(i + 1, sample.record.data(), static_cast<uint32_t>(sample.record.size()),
                   finger.data(), static_cast<uint32_t>(finger.size()));
    }
    // Prepared as a database open prepares its records, so that the identifications measured
    // find them ready.
    s->PreparedCandidates(nullptr, PreparationThreadCount());
    EngineFinalize();
    return s;
  }();
  return *store;
}

class CountingReport : public IIdentificationReport {
 public:
  void Started(int32_t) override {}
  bool Results(const IdentificationItem*, int32_t count) override {
    items += count;
    return true;
  }
  int64_t items = 0;
};

// One probe against every record of the store (no G order, no early stop): threads = arg.
void BM_Identify100k(benchmark::State& state) {
  const CFingerprintStore& store = LargeStore();
  EngineInitialize();
  IdentificationRequest request;
  request.probe = Samples().all[0].record.data();
  request.store = &store;
  request.use_g = false;
  request.match_all = true;
  request.thread_count = static_cast<int32_t>(state.range(0));
  int64_t compared = 0;
  double matching_time = 0;
  for (auto _ : state) {
    CountingReport report;
    const IdentificationOutcome outcome = IdentifyInParallel(request, report);
    compared += outcome.compared;
    matching_time += outcome.matching_time;
    benchmark::DoNotOptimize(outcome.best_index);
  }
  EngineFinalize();
  state.SetItemsProcessed(compared);
  state.counters["records"] = kStoreSize;
  state.counters["match_s"] = matching_time / state.iterations();
  state.SetLabel(Samples().extracted ? "FVC2002 B records" : "composed records");
}
BENCHMARK(BM_Identify100k)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk on the global context, as one thread without the parallel machinery.
void BM_Identify100kPlainLoop(benchmark::State& state) {
  const CFingerprintStore& store = LargeStore();
  EngineInitialize();
  const uint8_t* probe = Samples().all[0].record.data();
  for (auto _ : state) {
    EngineIdentifyStart(probe, nullptr);
    for (int32_t r = 0; r < store.GetRecordCount(); ++r) {
      MatchDetails details{};
      details.size = DACTYRA_MATCH_DETAILS_SMALL;
      benchmark::DoNotOptimize(EngineIdentifyNext(store.GetFeatures(r), &details, nullptr));
    }
    EngineIdentifyEnd(nullptr);
  }
  EngineFinalize();
  state.SetItemsProcessed(state.iterations() * store.GetRecordCount());
}
BENCHMARK(BM_Identify100kPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

class SilentProgress : public IRocProgress {
 public:
  void Stage(const std::string&) override {}
  void Total(int64_t) override {}
  bool Progress(int64_t) override { return true; }
};

// ROC over FVC2002 DB1_B (80 images), mode Full: threads = arg.
void BM_RocDb1Full(benchmark::State& state) {
  EngineInitialize();
  CFingerprintStore store;
  for (size_t i = 0; i < Samples().db1.size(); ++i) {
    const Sample& sample = Samples().db1[i];
    store.AddRecord(static_cast<int32_t>(i + 1), sample.record.data(),
                    static_cast<uint32_t>(sample.record.size()), sample.finger.data(),
                    static_cast<uint32_t>(sample.finger.size()));
  }
  int64_t pairs = 0;
  double eer = 0;
  for (auto _ : state) {
    CRocCalculation roc(store, kRocFull, static_cast<int32_t>(state.range(0)));
    SilentProgress progress;
    roc.Run(progress);
    pairs += roc.MatchedCount();
    eer = ComputeRocErrorRates(roc.Scores()).equal_error_rate;
  }
  EngineFinalize();
  state.SetItemsProcessed(pairs);
  state.counters["EER_percent"] = eer * 100;
  state.SetLabel(Samples().extracted ? "FVC2002 DB1_B" : "composed records");
}
BENCHMARK(BM_RocDb1Full)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dactyra
BENCHMARK_MAIN();
