// Inputs that arrive as ready-made features instead of an image: the engine's own features
// record, or a standard minutiae record (ISO/IEC 19794-2, ANSI/INCITS 378, told by its "FMR"
// identifier). Such a file skips extraction on the road of one image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

enum class RecordInput {
  kNotRecord,  // anything else: the file goes on as an image
  kFeatures,   // the engine's own features record
  kStandard,   // a standard record, imported (its first finger view)
  kDamaged,    // a standard record that does not read; message says why
};

// What bytes already read hold: a features record (features receives the bytes, moved), a
// standard record (imported into features), a damaged standard record (message says why) or
// no record. Importing a standard record switches the global engine context to matching on
// minutiae alone, as below.
RecordInput RecordOfBytes(std::vector<uint8_t>& bytes, std::vector<uint8_t>& features,
                          std::string& message);

// Reads file_name when it holds a record: features receives the engine's features record.
// Importing a standard record switches the global engine context to matching on minutiae
// alone, which such records need (they carry no curvature, orientations or G).
RecordInput ReadRecordInput(const std::string& file_name, std::vector<uint8_t>& features,
                            std::string& message);

}  // namespace dactyra
