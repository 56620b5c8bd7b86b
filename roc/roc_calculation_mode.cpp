#include "roc/roc_calculation_mode.h"

#include "base/exception.h"

namespace dactyra {
namespace {

const char* const kRocModes[] = {"Minimal", "Half", "Full"};

}  // namespace

RocCalculationMode RocCalculationModeFromText(const std::string& text) {
  for (int32_t mode = kRocMinimal; mode <= kRocFull; ++mode) {
    if (text == kRocModes[mode]) return static_cast<RocCalculationMode>(mode);
  }
  throw CException("Can not convert string to RocCalculationMode");
}

std::string RocCalculationModeText(RocCalculationMode mode) {
  if (mode < kRocMinimal || mode > kRocFull) {
    throw CException("Can not convert RocCalculationMode to string");
  }
  return kRocModes[mode];
}

std::string RocCalculationModeName(RocCalculationMode mode) {
  return mode < kRocMinimal || mode > kRocFull ? "[Unknown]" : kRocModes[mode];
}

}  // namespace dactyra
