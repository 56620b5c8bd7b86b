// Hashes of everything the engine computes for a set of images: the features record and the
// returned image of each extraction, and, at both matching speeds, the result and the full
// details of every ordered pair identified, in mode "General" and in the limited-pair mode
// "General Old". Two engines that give the same hashes give
// byte-identical results; speed-ups of extraction and matching must keep them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dactyra/engine.h"
#include "imaging/image_format.h"

namespace dactyra::test {

struct ResultFingerprint {
  uint64_t extraction = 0;
  uint64_t matching_high = 0;
  uint64_t matching_low = 0;
  uint64_t matching_limited = 0;  // "General Old", both speeds
  size_t records = 0;
};

inline uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  return hash;
}

constexpr uint64_t kHashStart = 1469598103934665603ull;

// Extracts every image at `dpi` and identifies every ordered pair of the records. Images
// that fail to load or extract are left out (records counts the rest).
inline ResultFingerprint ComputeResultFingerprint(const std::vector<std::string>& files, int dpi,
                                                  EngineContext* context) {
  ResultFingerprint fingerprint;
  fingerprint.extraction = kHashStart;
  std::vector<std::vector<uint8_t>> records;
  for (const std::string& file : files) {
    CGrayImage image;
    if (LoadImageFile(image, file) == nullptr) continue;
    std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    const int32_t result = EngineExtract(image.Width(), image.Height(), image.Pixels(), dpi,
                                         record.data(), &size, context);
    fingerprint.extraction = HashBytes(fingerprint.extraction, &result, sizeof(result));
    if (result < 0 && result != DACTYRA_E_LOW_QUALITY) continue;
    record.resize(static_cast<size_t>(size));
    fingerprint.extraction = HashBytes(fingerprint.extraction, record.data(), record.size());
    fingerprint.extraction =
        HashBytes(fingerprint.extraction, image.Pixels(),
                  static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()));
    records.push_back(std::move(record));
  }
  fingerprint.records = records.size();
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, context);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, context);
  auto details = std::make_unique<MatchDetails>();
  auto hash_pairs = [&](uint64_t hash) {
    for (const auto& probe : records) {
      if (EngineIdentifyStart(probe.data(), context) < 0) return uint64_t{0};
      for (const auto& candidate : records) {
        std::memset(details.get(), 0x5A, sizeof(MatchDetails));
        details->size = DACTYRA_MATCH_DETAILS_FULL;
        const int32_t result = EngineIdentifyNext(candidate.data(), details.get(), context);
        hash = HashBytes(hash, &result, sizeof(result));
        hash = HashBytes(hash, details.get(), sizeof(MatchDetails));
      }
      EngineIdentifyEnd(context);
    }
    return hash;
  };
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, context);
  fingerprint.matching_high = hash_pairs(kHashStart);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW, context);
  fingerprint.matching_low = hash_pairs(kHashStart);
  constexpr int32_t kGeneralOld = 1;
  EngineSetParameter(DACTYRA_PARAM_MODE, kGeneralOld, context);
  fingerprint.matching_limited = hash_pairs(kHashStart);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, context);
  fingerprint.matching_limited = hash_pairs(fingerprint.matching_limited);
  return fingerprint;
}

}  // namespace dactyra::test
