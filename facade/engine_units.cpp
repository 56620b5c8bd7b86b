#include "facade/engine_units.h"

#include <cmath>
#include <limits>

#include "base/exception.h"
#include "base/text.h"

namespace dactyra {

namespace {

const char kDegreeSign[] = "\xC2\xB0";

int32_t SaturatingTrunc(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t ThresholdFromFar(double far_percent) {
  double f = far_percent;
  if (!(f <= 100.0)) f = 100.0;  // also NaN
  if (f <= 0.0) f = 1e-100;
  // std::round rounds half away from zero; the result lies within 0..1224.
  return static_cast<int32_t>(std::round(12.0 * (2.0 - std::log10(f))));
}

int32_t ThresholdFromFarText(const std::string& text) {
  const double rate = StrToFloat(text, "%");
  // strtod reads "nan"; as a rate it would become threshold 0 and accept every print.
  if (std::isnan(rate)) throw CException("Can not convert string to float");
  return ThresholdFromFar(rate);
}

double FarFromThreshold(int32_t threshold) {
  const double t = threshold < 0 ? 0.0 : static_cast<double>(threshold);
  return std::pow(10.0, 2.0 - t / 12.0);
}

std::string FarTextFromThreshold(int32_t threshold) {
  return FloatToText(FarFromThreshold(threshold)) + "%";
}

int32_t RotationFromDegrees(double degrees) {
  // (d * 120 + 90) / 180 truncated, mirrored below zero: d / 1.5 rounded half away from 0.
  const double scaled =
      degrees >= 0 ? (degrees * 120.0 + 90.0) / 180.0 : (degrees * 120.0 - 90.0) / 180.0;
  return SaturatingTrunc(scaled);
}

uint8_t RotationFromDegreesText(const std::string& text) {
  // The dialog shows "180°": the text it gets back may end in the degree sign.
  const double degrees = StrToFloat(text, kDegreeSign);
  const int32_t units = RotationFromDegrees(degrees);
  if (std::isnan(degrees) || units < 0 || units > kMaxRotationUnits) {
    throw CException("Maximal rotation have to be in range from 0\xC2\xB0 to 180\xC2\xB0");
  }
  return static_cast<uint8_t>(units);
}

std::string DegreesTextFromRotation(int32_t units) {
  return FloatToText(units * 1.5) + kDegreeSign;
}

}  // namespace dactyra
