// Which impostor pairs a ROC calculation matches, and the mode's texts in the settings file
// and in the log.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

// Settings text: "Minimal", "Half", "Full".
enum RocCalculationMode : int32_t {
  kRocMinimal = 0,
  kRocHalf = 1,
  kRocFull = 2,
};

// Exact, case-sensitive; "Can not convert string to RocCalculationMode" otherwise.
RocCalculationMode RocCalculationModeFromText(const std::string& text);
// "Can not convert RocCalculationMode to string" for a value outside the table.
std::string RocCalculationModeText(RocCalculationMode mode);
// "[Unknown]" outside the table.
std::string RocCalculationModeName(RocCalculationMode mode);

}  // namespace dactyra
