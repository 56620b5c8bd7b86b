// Conversions between the engine's units and those shown to the user: matching thresholds
// as false acceptance rates in percent, rotations (1.5-degree units) in degrees.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

// 12 * (2 - log10 f), rounded half away from zero; f is clamped to at most 100 and a rate of
// 0 or less counts as 1e-100.
int32_t ThresholdFromFar(double far_percent);
// The typed rate ("0.01", "0.01%"); raises the text conversion's error when it is no number.
int32_t ThresholdFromFarText(const std::string& text);
// 10^(2 - t/12) percent; a negative threshold counts as 0.
double FarFromThreshold(int32_t threshold);
// "0.01%".
std::string FarTextFromThreshold(int32_t threshold);

// Degrees to rotation units, d / 1.5 rounded half away from zero, on the full value (not yet
// narrowed to the engine's byte); saturates at the 32-bit limits.
int32_t RotationFromDegrees(double degrees);
// The typed degrees ("90", "90°") as rotation units. A value outside 0..120 units raises
// "Maximal rotation have to be in range from 0° to 180°"; the check comes before the value
// is narrowed to a byte, so 400 degrees is refused rather than read as 16.5.
uint8_t RotationFromDegreesText(const std::string& text);
// u * 1.5 followed by the degree sign: "180°".
std::string DegreesTextFromRotation(int32_t units);

constexpr int32_t kMaxRotationUnits = 120;

}  // namespace dactyra
