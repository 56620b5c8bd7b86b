// The fake sensor's "hotplug" section: readers plugged in and out while the library runs.
#include <gtest/gtest.h>

#include "fake_sensor.h"

namespace dactyra::standins {
namespace {

bool NoFrames(const std::string&, Frame&) {
  return false;
}

TEST(HotplugScriptTest, SectionHoldsArrivalsRemovalsAndWaits) {
  Script script;
  std::string error;
  ASSERT_TRUE(
      ParseScript("device A 10 10\ncapture\nstatus 2\nhotplug\nwait 5\nremove A\n"
                  "arrive A\nrepeat\n",
                  NoFrames, script, error))
      << error;
  ASSERT_EQ(script.capture.size(), 1u);
  ASSERT_EQ(script.hotplug.size(), 4u);
  EXPECT_EQ(script.hotplug[0].kind, Step::kWait);
  EXPECT_EQ(script.hotplug[1].kind, Step::kRemove);
  EXPECT_EQ(script.hotplug[1].name, "A");
  EXPECT_EQ(script.hotplug[2].kind, Step::kArrive);
  EXPECT_EQ(script.hotplug[3].kind, Step::kRepeat);
}

TEST(HotplugScriptTest, MalformedStepsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"hotplug\nstatus 2\n", "line 2: unknown or malformed hotplug step \"status\""},
      {"hotplug\narrive\n", "line 2: unknown or malformed hotplug step \"arrive\""},
      {"arrive A\n", "line 1: \"arrive\" belongs after \"capture\""},
  };
  for (const auto& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, NoFrames, script, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace dactyra::standins
