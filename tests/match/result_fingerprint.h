// Hashes of everything the engine computes for a set of images: the features record and the
// returned image of each extraction, and, at both matching speeds, the result and the full
// details of every ordered pair identified, in mode "General" and in the limited-pair mode
// "General Old", matched from the records and with their prepared blocks. Two engines that
// give the same hashes give byte-identical results; speed-ups of extraction and matching must
// keep them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dactyra/engine.h"
#include "imaging/image_format.h"

namespace dactyra::test {

struct ResultFingerprint {
  uint64_t extraction = 0;
  uint64_t matching_high = 0;
  uint64_t matching_low = 0;
  uint64_t matching_limited = 0;  // "General Old", both speeds
  // The same matches with the candidates' prepared blocks (EngineIdentifyNextPrepared).
  uint64_t prepared_high = 0;
  uint64_t prepared_low = 0;
  uint64_t prepared_limited = 0;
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
  std::vector<std::vector<uint8_t>> prepared(records.size());
  // Every pair matched from the records and again with the candidates' prepared blocks, made
  // for the parameters of the moment; the two hashes go on from `hashes`.
  auto hash_pairs = [&](std::pair<uint64_t, uint64_t> hashes) {
    for (size_t r = 0; r < records.size(); ++r) {
      prepared[r].resize(DACTYRA_MAX_PREPARED_SIZE);
      int32_t size = 0;
      if (EnginePrepareCandidate(records[r].data(), prepared[r].data(), &size, context) < 0) {
        return std::pair<uint64_t, uint64_t>{0, 0};
      }
      prepared[r].resize(static_cast<size_t>(size));
    }
    auto hash_match = [&](uint64_t hash, int32_t result) {
      hash = HashBytes(hash, &result, sizeof(result));
      return HashBytes(hash, details.get(), sizeof(MatchDetails));
    };
    for (const auto& probe : records) {
      if (EngineIdentifyStart(probe.data(), context) < 0)
        return std::pair<uint64_t, uint64_t>{0, 0};
      for (size_t c = 0; c < records.size(); ++c) {
        std::memset(details.get(), 0x5A, sizeof(MatchDetails));
        details->size = DACTYRA_MATCH_DETAILS_FULL;
        hashes.first =
            hash_match(hashes.first, EngineIdentifyNext(records[c].data(), details.get(), context));
        std::memset(details.get(), 0x5A, sizeof(MatchDetails));
        details->size = DACTYRA_MATCH_DETAILS_FULL;
        const int32_t result = EngineIdentifyNextPrepared(records[c].data(), prepared[c].data(),
                                                          static_cast<int32_t>(prepared[c].size()),
                                                          details.get(), context);
        hashes.second = hash_match(hashes.second, result);
      }
      EngineIdentifyEnd(context);
    }
    return hashes;
  };
  const std::pair<uint64_t, uint64_t> start{kHashStart, kHashStart};
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, context);
  std::tie(fingerprint.matching_high, fingerprint.prepared_high) = hash_pairs(start);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_LOW, context);
  std::tie(fingerprint.matching_low, fingerprint.prepared_low) = hash_pairs(start);
  constexpr int32_t kGeneralOld = 1;
  EngineSetParameter(DACTYRA_PARAM_MODE, kGeneralOld, context);
  const auto limited_low = hash_pairs(start);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED, DACTYRA_SPEED_HIGH, context);
  std::tie(fingerprint.matching_limited, fingerprint.prepared_limited) = hash_pairs(limited_low);
  return fingerprint;
}

}  // namespace dactyra::test
