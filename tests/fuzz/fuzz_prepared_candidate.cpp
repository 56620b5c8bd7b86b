// Prepared blocks from outside: arbitrary bytes, and a genuine block of a record with bytes of
// it changed, through EnginePreparedIsCurrent and EngineIdentifyNextPrepared. Neither may
// crash, read out of bounds or answer with anything but a documented result.
//
// Input: one options byte (bit 0 the limited mode, bit 1 speed Low, bits 2-6 how much of the
// changed block is kept, bit 7 the accurate profile), the record's length (16 bits, little-endian),
// the record, then the bytes used as a block and, XORed from the end of the genuine block's header
// on, as changes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dactyra/engine.h"

namespace {

constexpr size_t kHeader = 3;
// The first bytes of the genuine block that changes skip: its signature, size, record hash and
// parameters, so that the changes reach the pairs.
constexpr size_t kBlockHeader = 58;

struct Engine {
  Engine() { EngineInitialize(); }
  ~Engine() { EngineFinalize(); }
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A result EngineIdentifyNextPrepared may give for a valid record and any block.
bool Documented(int32_t result) {
  return result >= DACTYRA_E_FAILED || result == DACTYRA_E_INVALID_ARGUMENT ||
         result == DACTYRA_E_OUT_OF_MEMORY;
}

void Match(const std::vector<uint8_t>& probe, const std::vector<uint8_t>& record,
           const std::vector<uint8_t>& block) {
  // An empty vector may hand over no pointer at all.
  if (block.empty()) return;
  const int32_t current =
      EnginePreparedIsCurrent(block.data(), static_cast<int32_t>(block.size()), nullptr);
  Check(current == 0 || current == 1 || current == DACTYRA_E_INVALID_ARGUMENT);
  if (EngineIdentifyStart(probe.data(), nullptr) < 0) return;
  MatchDetails details{};
  details.size = DACTYRA_MATCH_DETAILS_FULL;
  const int32_t result = EngineIdentifyNextPrepared(
      record.data(), block.data(), static_cast<int32_t>(block.size()), &details, nullptr);
  Check(Documented(result));
  EngineIdentifyEnd(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < kHeader) return 0;
  const uint8_t options = data[0];
  const size_t length = static_cast<size_t>(data[1] | data[2] << 8);
  if (length == 0 || size - kHeader < length) return 0;
  const std::vector<uint8_t> given(data + kHeader, data + kHeader + length);
  if (FeaturesValidate(given.data(), static_cast<int32_t>(given.size())) < 0) return 0;
  // Decoders may read a record up to its largest size.
  std::vector<uint8_t> record(given);
  record.resize(DACTYRA_MAX_FEATURES_SIZE, 0);
  const std::vector<uint8_t> rest(data + kHeader + length, data + size);

  EngineSetParameter(DACTYRA_PARAM_MODE, (options & 1) ? 1 : 0, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_SPEED,
                     (options & 2) ? DACTYRA_SPEED_LOW : DACTYRA_SPEED_HIGH, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_PROFILE,
                     (options & 0x80) ? DACTYRA_PROFILE_ACCURATE : DACTYRA_PROFILE_STANDARD,
                     nullptr);
  EngineSetParameter(DACTYRA_PARAM_RAW_SIMILARITY, 1, nullptr);
  EngineSetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, 0, nullptr);

  // The rest as a block of its own.
  Match(record, record, rest);

  // The genuine block, changed by the rest.
  std::vector<uint8_t> block(DACTYRA_MAX_PREPARED_SIZE);
  int32_t block_size = 0;
  if (EnginePrepareCandidate(record.data(), block.data(), &block_size, nullptr) < 0) return 0;
  block.resize(static_cast<size_t>(block_size));
  for (size_t k = 0; k < rest.size() && kBlockHeader + k < block.size(); ++k) {
    block[kBlockHeader + k] ^= rest[k];
  }
  Match(record, record, block);
  // Cut to the length the options ask for.
  block.resize(block.size() * ((options >> 2) & 31) / 31);
  Match(record, record, block);
  return 0;
}
