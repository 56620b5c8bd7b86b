// Records damaged in a few bytes, as a broken or hostile database file holds them: every
// entry point that reads a record refuses them as an invalid format instead of matching
// with directions its tables cannot index.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/context.h"
#include "tests/match/match_test_prints.h"

namespace dactyra::test {
namespace {

struct Damage {
  const char* what;
  // (minutia index, new direction byte)
  std::vector<std::pair<int, uint8_t>> directions;
};

// Each of these once drove the rotation votes outside their 240 bins (differences such as
// -7, -2 and 242) and corrupted the matcher's selection lists.
const Damage kDamages[] = {
    {"one direction past the circle", {{0, 242}}},
    {"the extractor's deleted mark", {{3, 255}}},
    {"two directions", {{1, 240}, {7, 250}}},
    {"three directions", {{2, 247}, {5, 255}, {11, 241}}},
};

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& record, const Damage& damage) {
  std::vector<uint8_t> damaged = record;
  const size_t entry = 4 + (record[0] & 1);  // a curvature byte follows each minutia word
  for (const auto& [index, direction] : damage.directions) damaged[7 + index * entry] = direction;
  return damaged;
}

TEST(DamagedRecords, EveryEntryPointRefusesThem) {
  ScopedContext context;
  const std::vector<uint8_t> good = Record(DrawMinutiae(3));
  ASSERT_EQ(FeaturesValidate(good.data(), static_cast<int32_t>(good.size())),
            static_cast<int32_t>(good.size()));
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    const std::vector<uint8_t> bad = Damaged(good, damage);
    EXPECT_EQ(FeaturesValidate(bad.data(), static_cast<int32_t>(bad.size())),
              DACTYRA_E_FEATURES_FORMAT);
    MatchDetails details{};
    details.size = DACTYRA_MATCH_DETAILS_FULL;
    EXPECT_EQ(EngineVerify(good.data(), bad.data(), &details, context.get()),
              DACTYRA_E_FEATURES_FORMAT);
    EXPECT_EQ(EngineVerify(bad.data(), good.data(), &details, context.get()),
              DACTYRA_E_FEATURES_FORMAT);
    EXPECT_EQ(EngineIdentifyStart(bad.data(), context.get()), DACTYRA_E_FEATURES_FORMAT);
    ASSERT_EQ(EngineIdentifyStart(good.data(), context.get()), 0);
    EXPECT_EQ(EngineIdentifyNext(bad.data(), &details, context.get()), DACTYRA_E_FEATURES_FORMAT);
    EXPECT_EQ(EngineIdentifyNext(good.data(), &details, context.get()), 0);
    ASSERT_EQ(EngineIdentifyEnd(context.get()), 0);
    const uint8_t* three[3] = {good.data(), good.data(), bad.data()};
    std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
    int32_t size = 0;
    EXPECT_EQ(EngineGeneralize(3, three, fused.data(), &size, context.get()),
              DACTYRA_E_FEATURES_FORMAT);
  }
}

// Bad arguments are refused before the context's workspace is created: a failed call
// leaves the context as it was.
TEST(MatchingArguments, AreCheckedBeforeAnythingIsAllocated) {
  EngineContext* context = nullptr;
  ASSERT_EQ(EngineCreateContext(nullptr, &context), 0);
  const std::vector<uint8_t> good = Record(DrawMinutiae(4));
  const uint8_t* three[3] = {good.data(), good.data(), good.data()};
  const uint8_t* with_null[3] = {good.data(), nullptr, good.data()};
  std::vector<uint8_t> fused(DACTYRA_MAX_FEATURES_SIZE);
  int32_t size = 0;
  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {
      {"generalize 2", EngineGeneralize(2, three, fused.data(), &size, context),
       DACTYRA_E_INVALID_ARGUMENT},
      {"generalize null array", EngineGeneralize(3, nullptr, fused.data(), &size, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"generalize null record", EngineGeneralize(3, with_null, fused.data(), &size, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"generalize null output", EngineGeneralize(3, three, nullptr, &size, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"generalize null size", EngineGeneralize(3, three, fused.data(), nullptr, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"verify null probe", EngineVerify(nullptr, good.data(), nullptr, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"verify null candidate", EngineVerify(good.data(), nullptr, nullptr, context),
       DACTYRA_E_ARGUMENT_NULL},
      {"identify null probe", EngineIdentifyStart(nullptr, context), DACTYRA_E_ARGUMENT_NULL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(context->workspace, nullptr);
  EXPECT_EQ(EngineGeneralize(3, three, fused.data(), &size, context), 0);
  EXPECT_NE(context->workspace, nullptr);
  EngineFreeContext(context);
}

}  // namespace
}  // namespace dactyra::test
