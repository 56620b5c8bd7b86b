#include "tests/match/match_test_prints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace dactyra::test {

std::vector<Minutia> DrawMinutiae(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x_of(100, 400), y_of(100, 480), direction_of(0, 239);
  std::uniform_int_distribution<int> type_of(1, 2), byte_of(0, 250);
  std::vector<Minutia> minutiae;
  while (static_cast<int>(minutiae.size()) < count) {
    Minutia m{};
    m.x = x_of(random);
    m.y = y_of(random);
    bool crowded = false;
    for (const Minutia& other : minutiae) {
      crowded = crowded || std::hypot(other.x - m.x, other.y - m.y) < 12;
    }
    if (crowded) continue;
    m.type = type_of(random);
    m.direction = static_cast<uint8_t>(direction_of(random));
    m.curvature = static_cast<uint8_t>(byte_of(random));
    m.quality = static_cast<uint8_t>(byte_of(random));
    minutiae.push_back(m);
  }
  return minutiae;
}

std::vector<Minutia> Rotate(const std::vector<Minutia>& minutiae, int units, int cx, int cy) {
  const double angle = units * 1.5 * M_PI / 180.0;
  std::vector<Minutia> rotated = minutiae;
  for (Minutia& m : rotated) {
    const double x = m.x - cx, y = m.y - cy;
    m.x = cx + static_cast<int>(std::lround(x * std::cos(angle) - y * std::sin(angle)));
    m.y = cy + static_cast<int>(std::lround(x * std::sin(angle) + y * std::cos(angle)));
    m.direction = static_cast<uint8_t>((m.direction + units + 240) % 240);
  }
  return rotated;
}

std::vector<uint8_t> Record(const std::vector<Minutia>& minutiae, uint8_t g, int orientation_width,
                            int orientation_height, const uint8_t* orientations) {
  std::vector<uint8_t> record(DACTYRA_MAX_FEATURES_SIZE);
  const int32_t size =
      FeaturesCompose(g, static_cast<int32_t>(minutiae.size()), minutiae.data(), 0, nullptr,
                      orientation_width, orientation_height, orientations, record.data());
  EXPECT_GT(size, 0);
  record.resize(size > 0 ? size : 0);
  return record;
}

ScopedContext::ScopedContext() {
  EXPECT_EQ(EngineCreateContext(nullptr, &context_), 0);
}

ScopedContext::~ScopedContext() {
  EngineFreeContext(context_);
}

void ScopedContext::Set(int32_t id, intptr_t value) {
  ASSERT_GE(EngineSetParameter(id, value, context_), 0) << "parameter " << id;
}

}  // namespace dactyra::test
