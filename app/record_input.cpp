#include "app/record_input.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "dactyra/engine.h"
#include "templates/features_conversion.h"
#include "templates/standard_record.h"

namespace dactyra {

namespace {

// The largest record of either kind; larger files are images.
constexpr std::streamoff kLargestRecord = static_cast<std::streamoff>(
    std::max<size_t>(templates::kLargestStandardRecord, DACTYRA_MAX_FEATURES_SIZE));

std::string TooLargeForARecord() {
  return "the file is larger than the " + std::to_string(kLargestRecord) +
         " bytes a minutiae record can have";
}

// The whole file; an empty message on success, else why not.
std::string ReadWhole(const std::string& file_name, std::vector<uint8_t>& bytes) {
  const std::string unreadable = "the file can not be read";
  std::ifstream in(file_name, std::ios::binary | std::ios::ate);
  if (!in) return unreadable;
  const std::streamoff size = in.tellg();
  if (size <= 0) return unreadable;
  if (size > kLargestRecord) return TooLargeForARecord();
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  return in ? "" : unreadable;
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
  // Callers that read the bytes themselves bound them by their own, larger limit; the limit
  // named is the records' own, as for a file read here.
  if (bytes.size() > static_cast<size_t>(kLargestRecord)) {
    message = TooLargeForARecord();
    return RecordInput::kDamaged;
  }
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
  const std::string problem = ReadWhole(file_name, bytes);
  if (!problem.empty()) {
    if (!standard) return RecordInput::kNotRecord;
    message = problem;
    return RecordInput::kDamaged;
  }
  return RecordOfBytes(bytes, features, message);
}

}  // namespace dactyra
