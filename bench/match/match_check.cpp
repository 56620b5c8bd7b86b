// Result fingerprint of the matcher on FVC2002 DB1_B: every ordered pair of templates is
// identified at both speeds with the largest details layout, and each probe's similarities
// and details bytes are hashed. Two builds that print the same lines give byte-identical
// results, which is what a speed-up of the matcher must preserve.
//
//   match_check [FOLDER] [DPI]
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "imaging/image_format.h"

namespace {

uint64_t Hash(uint64_t h, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t k = 0; k < size; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? argv[1] : std::string(DACTYRA_SHARED_DATA) + "/fvc2002/DB1_B";
  const int dpi = argc > 2 ? std::atoi(argv[2]) : 500;
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  EngineInitialize();
  std::vector<std::vector<uint8_t>> records;
  for (const std::string& file : files) {
    dactyra::CGrayImage image;
    if (dactyra::LoadImageFile(image, file) == nullptr) continue;
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), dpi,
                                         record.data(), &size, nullptr);
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
    record.resize(static_cast<size_t>(size));
    records.push_back(std::move(record));
  }
  if (records.size() < 2) {
    std::fprintf(stderr, "no templates in %s\n", folder.c_str());
    return 1;
  }
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);
  auto details = std::make_unique<MatchDetails>();
  uint64_t total = 1469598103934665603ull;
  for (int32_t speed : {DACTYRA_SPEED_HIGH, DACTYRA_SPEED_LOW}) {
    EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, speed, nullptr);
    for (size_t p = 0; p < records.size(); ++p) {
      uint64_t h = 1469598103934665603ull;
      if (EngineIdentifyStart(records[p].data(), nullptr) < 0) return 1;
      for (size_t c = 0; c < records.size(); ++c) {
        std::memset(details.get(), 0x5A, sizeof(MatchDetails));
        details->size = DACTYRA_MATCH_DETAILS_FULL;
        const int32_t result = EngineIdentifyNext(records[c].data(), details.get(), nullptr);
        h = Hash(h, &result, sizeof(result));
        h = Hash(h, details.get(), sizeof(MatchDetails));
      }
      EngineIdentifyEnd(nullptr);
      std::printf("speed %d probe %zu %016" PRIx64 "\n", speed, p, h);
      total = Hash(total, &h, sizeof(h));
    }
  }
  std::printf("total %016" PRIx64 "\n", total);
  EngineFinalize();
  return 0;
}
