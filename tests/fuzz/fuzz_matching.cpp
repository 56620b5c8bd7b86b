// Two or three arbitrary features records through everything that matches them: the records
// that FeaturesValidate accepts go through verification with full details, identification,
// generalization and the ROC calculation's pair loop over a small store, in the standard and
// then in the accurate matching profile. None of them may crash, read out of bounds or fail
// with anything but a documented error.
//
// Input: one options byte, the lengths of the first two records (16 bits each, little-endian),
// then the records one after another; the third record is the rest.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "database/fingerprint_store.h"
#include "roc/roc_calculation.h"

namespace {

constexpr size_t kHeader = 5;

struct Engine {
  Engine() { EngineInitialize(); }
  ~Engine() { EngineFinalize(); }
};

class QuietProgress : public dactyra::IRocProgress {
 public:
  void Stage(const std::string&) override {}
  void Total(int64_t) override {}
  bool Progress(int64_t) override { return true; }
};

// The matching switches the options byte selects, over the default mode's values, in the
// profile given.
void ApplyOptions(uint8_t options, int32_t profile) {
  EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE, profile, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MODE, 0, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  EngineSetParameter(DACTYRA_PARAM_GENERALIZATION_THRESHOLD, 0, nullptr);
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(20200, (options >> 1) & 1, nullptr);            // limited pairs
  EngineSetParameter(29004, (options >> 2) & 1, nullptr);            // orientations
  EngineSetParameter(29005, (options >> 3) & 1, nullptr);            // G
  EngineSetParameter(20401, 2 - ((options >> 4) & 3) % 3, nullptr);  // selection, 2 first
  EngineSetParameter(20500, (options >> 6) & 1, nullptr);            // second pass
  EngineSetParameter(20600, (options >> 7) & 1, nullptr);            // scale search
}

// An error the entry points may report for valid records.
bool Documented(int32_t result) {
  return result >= DACTYRA_E_FAILED || result == DACTYRA_E_OUT_OF_MEMORY;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Verify(const std::vector<std::vector<uint8_t>>& records) {
  auto details = std::make_unique<MatchDetails>();
  for (size_t a = 0; a < records.size(); ++a) {
    for (size_t b = 0; b < records.size(); ++b) {
      details->size = DACTYRA_MATCH_DETAILS_FULL;
      const int32_t result =
          EngineVerify(records[a].data(), records[b].data(), details.get(), nullptr);
      Check(Documented(result));
      Check(details->pair_count >= 0 && details->pair_count <= DACTYRA_MATCH_MAX_PAIRS);
      Check(details->rotation >= 0 && details->rotation < 240);
    }
  }
}

void Identify(const std::vector<std::vector<uint8_t>>& records) {
  auto details = std::make_unique<MatchDetails>();
  Check(EngineIdentifyStart(records[0].data(), nullptr) == 0);
  for (const auto& candidate : records) {
    details->size = DACTYRA_MATCH_DETAILS_PAIRS;
    Check(Documented(EngineIdentifyNext(candidate.data(), details.get(), nullptr)));
  }
  Check(EngineIdentifyEnd(nullptr) == 0);
}

void Generalize(const std::vector<std::vector<uint8_t>>& records) {
  const uint8_t* inputs[3] = {records[0].data(), records[1].data(),
                              records[records.size() - 1].data()};
  std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  const int32_t result = EngineGeneralize(3, inputs, fused.data(), &size, nullptr);
  Check(Documented(result) && result <= 2);
  // What generalization writes is a valid record again.
  if (result >= DACTYRA_E_FAILED) Check(size > 0 && FeaturesValidate(fused.data(), size) == size);
}

void RocPairs(const std::vector<std::vector<uint8_t>>& records) {
  dactyra::CFingerprintStore store;
  const char* fingers[3] = {"A", "A", "B"};
  for (size_t k = 0; k < records.size(); ++k) {
    store.AddRecord(static_cast<int32_t>(k + 1), records[k].data(),
                    static_cast<uint32_t>(records[k].size()), fingers[k], 1);
  }
  dactyra::CRocCalculation calculation(store, dactyra::kRocFull, 1);
  QuietProgress progress;
  calculation.Run(progress);
  Check(!calculation.Failed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < kHeader) return 0;
  const uint8_t options = data[0];
  const size_t first = data[1] | (data[2] << 8);
  const size_t second = data[3] | (data[4] << 8);
  data += kHeader;
  size -= kHeader;
  if (first > size || second > size - first) return 0;
  // Each record in a buffer of its exact size, so that any read past it is caught.
  std::vector<std::vector<uint8_t>> records;
  const size_t lengths[3] = {first, second, size - first - second};
  const int count = (options & 1) ? 3 : 2;
  size_t offset = 0;
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t> record(data + offset, data + offset + lengths[k]);
    offset += lengths[k];
    if (record.empty() ||
        FeaturesValidate(record.data(), static_cast<int32_t>(record.size())) <= 0) {
      return 0;
    }
    records.push_back(std::move(record));
  }
  for (int32_t profile : {DACTYRA_PROFILE_STANDARD, DACTYRA_PROFILE_ACCURATE}) {
    ApplyOptions(options, profile);
    Verify(records);
    Identify(records);
    Generalize(records);
    RocPairs(records);
  }
  return 0;
}

// An index out of a table's bounds inside one object escapes the address checks; the
// undefined-behaviour checks see it, and must stop the run like any other finding.
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}
