// Arbitrary bytes and lengths through FeaturesValidate and, for what it accepts, through
// every accessor: nothing may read past the record's length.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/features_record.h"
#include "dactyra/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte shortens the length the caller claims, to try lengths below the
  // buffer's size too.
  const size_t cut = data[0] % 8;
  ++data;
  --size;
  const size_t length = size > cut ? size - cut : 0;
  std::unique_ptr<uint8_t[]> record(new uint8_t[length > 0 ? length : 1]);
  if (length > 0) std::memcpy(record.get(), data, length);

  const int32_t result = FeaturesValidate(record.get(), static_cast<int32_t>(length));
  if (result < 0) return 0;
  if (static_cast<size_t>(result) > length) __builtin_trap();

  auto minutiae = std::make_unique<Minutia[]>(1024);
  auto points = std::make_unique<SingularPoint[]>(64);
  auto orientations = std::make_unique<uint8_t[]>(128 * 128);
  int32_t width = 0, height = 0;
  const int32_t count = FeaturesGetMinutiaCount(record.get());
  const int32_t point_count = FeaturesGetSingularPointCount(record.get());
  if (count < 0 || point_count < 0) __builtin_trap();
  if (FeaturesGetG(record.get()) < 0) __builtin_trap();
  if (FeaturesGetBlockedOrientationsSize(record.get(), &width, &height) != 0) __builtin_trap();
  if (FeaturesGetMinutiae(record.get(), minutiae.get()) != 0) __builtin_trap();
  if (FeaturesGetSingularPoints(record.get(), points.get()) != 0) __builtin_trap();
  if (FeaturesGetBlockedOrientations(record.get(), orientations.get()) != 0) __builtin_trap();

  // What was accepted re-encodes into a record that validates again.
  auto unpacked = std::make_unique<dactyra::FeaturesData>();
  dactyra::DecodeFeatures(record.get(), unpacked.get(), length);
  std::vector<uint8_t> again(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t written = dactyra::EncodeFeatures(*unpacked, again.data());
  if (written < 0 || FeaturesValidate(again.data(), written) != written) __builtin_trap();
  return 0;
}
