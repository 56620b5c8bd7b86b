// The engine's results on the shipped demo impressions stay byte for byte what they were
// before the speed-ups of extraction and matching: records, returned images and every
// identification's result and full details at both speeds, with the matcher's vector
// instructions and with its portable loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vector_switch.h"
#include "tests/match/match_test_prints.h"
#include "tests/match/result_fingerprint.h"

namespace dactyra::test {
namespace {

std::vector<std::string> DemoImages() {
  std::vector<std::string> files;
  for (int finger = 101; finger <= 104; ++finger) {
    for (int impression = 1; impression <= 4; ++impression) {
      files.push_back(std::string(DACTYRA_DEMO_IMAGES) + "/" + std::to_string(finger) + "_" +
                      std::to_string(impression) + ".png");
    }
  }
  return files;
}

// Computed with the engine as it was before the speed-ups.
constexpr uint64_t kExtraction = 0xb4030f086d6e8567ull;
constexpr uint64_t kMatchingHigh = 0x4def44d954d8191bull;
constexpr uint64_t kMatchingLow = 0xa1259d917f84be4bull;
constexpr uint64_t kMatchingLimited = 0x8471cfc2e1ab2a06ull;

class ResultFingerprintTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { UseVectorInstructions(true); }
};

TEST_P(ResultFingerprintTest, DemoImagesGiveTheRecordedResults) {
  const bool vector_search = GetParam();
  if (vector_search && !VectorInstructionsAvailable()) GTEST_SKIP() << "no vector search here";
  UseVectorInstructions(vector_search);
  ScopedContext context;
  const ResultFingerprint fingerprint = ComputeResultFingerprint(DemoImages(), 500, context.get());
  ASSERT_EQ(fingerprint.records, 16u);
  EXPECT_EQ(fingerprint.extraction, kExtraction) << std::hex << fingerprint.extraction;
  EXPECT_EQ(fingerprint.matching_high, kMatchingHigh) << std::hex << fingerprint.matching_high;
  EXPECT_EQ(fingerprint.matching_low, kMatchingLow) << std::hex << fingerprint.matching_low;
  EXPECT_EQ(fingerprint.matching_limited, kMatchingLimited)
      << std::hex << fingerprint.matching_limited;
  EXPECT_EQ(fingerprint.prepared_high, kMatchingHigh) << std::hex << fingerprint.prepared_high;
  EXPECT_EQ(fingerprint.prepared_low, kMatchingLow) << std::hex << fingerprint.prepared_low;
  EXPECT_EQ(fingerprint.prepared_limited, kMatchingLimited)
      << std::hex << fingerprint.prepared_limited;
}

INSTANTIATE_TEST_SUITE_P(SpanSearch, ResultFingerprintTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Vector" : "Portable");
                         });

}  // namespace
}  // namespace dactyra::test
