// Arbitrary bytes through the standard minutiae record reader and, for what it accepts,
// through writing, reading again and conversion to features records and back: nothing may
// read past the bytes given, and a record the reader accepts must convert or be refused
// with StandardRecordError.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"
#include "templates/standard_record.h"

using namespace dactyra::templates;

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Convert(const StandardRecord& record) {
  for (size_t view = 0; view < record.views.size(); ++view) {
    std::vector<uint8_t> features;
    try {
      features = FeaturesFromStandard(record, view);
    } catch (const StandardRecordError&) {
      continue;  // minutiae that span more than the engine's frame
    }
    const int32_t size = static_cast<int32_t>(features.size());
    Check(FeaturesValidate(features.data(), size) == size);
    Check(FeaturesGetMinutiaCount(features.data()) ==
          static_cast<int32_t>(record.views[view].minutiae.size()));
    ExportSettings settings;
    settings.format = record.format;
    settings.resolution = DotsPerInch(record.x_resolution);
    try {
      const std::vector<uint8_t> again =
          WriteStandardRecord(StandardFromFeatures(features.data(), features.size(), settings));
      ReadStandardRecord(again.data(), again.size(), record.format);
    } catch (const StandardRecordError&) {
      // A resolution far from the frame's may put a pixel past 16383.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte may set the record length fields to the size given, so that the fuzzer
  // reaches past the header: 1 the ISO field, 2 the ANSI one.
  const uint8_t fix = data[0] % 4;
  ++data;
  --size;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  if (fix == 1 && size >= 12) {
    for (int k = 0; k < 4; ++k) bytes[8 + k] = static_cast<uint8_t>(size >> (24 - 8 * k));
  } else if (fix == 2 && size >= 10 && size <= 0xFFFF) {
    bytes[8] = static_cast<uint8_t>(size >> 8);
    bytes[9] = static_cast<uint8_t>(size);
  }

  for (int format = 0; format < 3; ++format) {
    StandardRecord record;
    try {
      record = format == 2
                   ? ReadStandardRecord(bytes.get(), size)
                   : ReadStandardRecord(bytes.get(), size,
                                        format == 0 ? StandardFormat::kIso : StandardFormat::kAnsi);
    } catch (const StandardRecordError&) {
      continue;
    }
    // What was read writes and reads back to the same minutiae.
    const std::vector<uint8_t> written = WriteStandardRecord(record);
    const StandardRecord back = ReadStandardRecord(written.data(), written.size(), record.format);
    Check(back.views.size() == record.views.size());
    for (size_t v = 0; v < back.views.size(); ++v) {
      Check(back.views[v].minutiae.size() == record.views[v].minutiae.size());
      for (size_t k = 0; k < back.views[v].minutiae.size(); ++k) {
        const StandardMinutia& a = back.views[v].minutiae[k];
        const StandardMinutia& b = record.views[v].minutiae[k];
        Check(a.type == b.type && a.x == b.x && a.y == b.y && a.angle == b.angle &&
              a.quality == b.quality);
      }
    }
    Convert(record);
  }
  return 0;
}
