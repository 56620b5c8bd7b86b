// Drawn minutia sets and their records for the matcher tests.
#pragma once

#include <cstdint>
#include <vector>

#include "dactyra/engine.h"

namespace dactyra::test {

// Ids of the matching tunables the tests switch (they have no public names).
namespace matching_param {
constexpr int32_t kLimitedPairs = 20200;
constexpr int32_t kLengthTolerance = 20201;
constexpr int32_t kAngleTolerance = 20202;
constexpr int32_t kSecondPass = 20500;
constexpr int32_t kScaleSearch = 20600;
constexpr int32_t kUseOrientations = 29004;
}  // namespace matching_param

// A plausible print: count minutiae at least 12 units apart inside a 300 x 380 area, with
// random types, directions and curvature and quality bytes.
std::vector<Minutia> DrawMinutiae(uint32_t seed, int count = 40);

// The minutiae turned by `units` (1.5 degrees each) about (cx, cy), positions and directions.
std::vector<Minutia> Rotate(const std::vector<Minutia>& minutiae, int units, int cx, int cy);

// The packed record of the minutiae, with optional blocked orientations (rows of width).
std::vector<uint8_t> Record(const std::vector<Minutia>& minutiae, uint8_t g = 255,
                            int orientation_width = 0, int orientation_height = 0,
                            const uint8_t* orientations = nullptr);

// A context of its own for each test, freed at the end of the scope.
class ScopedContext {
 public:
  ScopedContext();
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  EngineContext* get() const { return context_; }
  void Set(int32_t id, intptr_t value);

 private:
  EngineContext* context_ = nullptr;
};

}  // namespace dactyra::test
