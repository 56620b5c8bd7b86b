#include "base/operating_system.h"

#include <gtest/gtest.h>

#include <string>

namespace dactyra {
namespace {

struct ReleaseCase {
  const char* release;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
};

TEST(OperatingSystemFacts, VersionAndBuildComeFromTheKernelRelease) {
  const ReleaseCase cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
      {"4.19", 4, 19, 0},            // no build number
      {"6", 6, 0, 0},                // major only
      {"", 0, 0, 0},                 // nothing to read
      {"rc-6.1", 0, 0, 0},           // does not start with a number
      {"99999999999.2.3", 0, 2, 3},  // too large for 32 bits
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.release);
    const OperatingSystemFacts facts = OperatingSystemFactsFrom("Linux", c.release);
    EXPECT_EQ(facts.name, "Linux");
    EXPECT_EQ(facts.major_version, c.major);
    EXPECT_EQ(facts.minor_version, c.minor);
    EXPECT_EQ(facts.build, c.build);
  }
}

TEST(OperatingSystemFacts, TextsWithoutServicePackShowZero) {
  const OperatingSystemFacts facts = OperatingSystemFactsFrom("Linux", "6.1.0-18-amd64");
  EXPECT_EQ(OperatingSystemVersionText(facts), "Linux. Version 6.1 (Build 0)");
  EXPECT_EQ(ServicePackText(facts), "Service Pack Version 0.0");
}

TEST(OperatingSystemFacts, RunningSystemIsNamed) {
  EXPECT_EQ(ReadOperatingSystemFacts().name, "Linux");
}

}  // namespace
}  // namespace dactyra
