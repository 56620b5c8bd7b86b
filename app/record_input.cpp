#include "app/record_input.h"

#include <fstream>
#include <iterator>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"
#include "templates/standard_record.h"

namespace dactyra {

namespace {

// Larger than any record the two standard formats' length fields can declare for the
// engine's frame; larger files are images.
constexpr std::streamoff kLargestRecord = 4 << 20;

bool ReadWhole(const std::string& file_name, std::vector<uint8_t>& bytes) {
  std::ifstream in(file_name, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kLargestRecord) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  return static_cast<bool>(in);
}

}  // namespace

RecordInput RecordOfBytes(std::vector<uint8_t>& bytes, std::vector<uint8_t>& features,
                          std::string& message) {
  message.clear();
  // A features record's flags byte is below 32; no image format starts that way.
  if (!bytes.empty() && bytes[0] < 32) {
    if (bytes.size() > DACTYRA_MAX_FEATURES_SIZE ||
        FeaturesValidate(bytes.data(), static_cast<int32_t>(bytes.size())) !=
            static_cast<int32_t>(bytes.size())) {
      return RecordInput::kNotRecord;
    }
    features = std::move(bytes);
    return RecordInput::kFeatures;
  }
  if (!templates::HasStandardMagic(bytes.data(), bytes.size())) return RecordInput::kNotRecord;
  try {
    features =
        templates::FeaturesFromStandard(templates::ReadStandardRecord(bytes.data(), bytes.size()));
  } catch (const templates::StandardRecordError& error) {
    message = error.what();
    return RecordInput::kDamaged;
  }
  templates::UseMinutiaeOnlyMatching(nullptr);
  return RecordInput::kStandard;
}

RecordInput ReadRecordInput(const std::string& file_name, std::vector<uint8_t>& features,
                            std::string& message) {
  message.clear();
  uint8_t head[4] = {};
  {
    std::ifstream in(file_name, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return RecordInput::kNotRecord;
  }
  // Only the first bytes are read of a file that can not be a record.
  const bool standard = templates::HasStandardMagic(head, sizeof head);
  if (head[0] >= 32 && !standard) return RecordInput::kNotRecord;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(file_name, bytes)) {
    if (!standard) return RecordInput::kNotRecord;
    message = "the file is larger than a minutiae record can be or can not be read";
    return RecordInput::kDamaged;
  }
  return RecordOfBytes(bytes, features, message);
}

}  // namespace dactyra
