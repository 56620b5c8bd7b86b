// The stand-ins' script and frame readers: what a script says is what the fake sensor
// does, and a wrong script is refused with its line named.
#include <gtest/gtest.h>

#include "scanners/standins/fake_sensor.h"

namespace dactyra::standins {
namespace {

bool ReadTinyFrame(const std::string& name, Frame& frame) {
  if (name != "tiny.pgm") return false;
  frame.width = 1;
  frame.height = 1;
  frame.pixels = {42};
  return true;
}

TEST(FakeSensorScriptTest, ReadsDevicesAndCaptureSteps) {
  Script script;
  std::string error;
  ASSERT_TRUE(
      ParseScript("# a sensor\n"
                  "device Sensor-1 256 360\n"
                  "capture\n"
                  "wait 100   # settle\n"
                  "frame tiny.pgm\n"
                  "status 2\n"
                  "presence 80\n"
                  "coverage 41\n"
                  "frame none\n"
                  "await touch\n"
                  "repeat\n",
                  ReadTinyFrame, script, error))
      << error;
  ASSERT_EQ(script.devices.size(), 1u);
  EXPECT_EQ(script.devices[0].name, "Sensor-1");
  EXPECT_EQ(script.devices[0].width, 256);
  EXPECT_EQ(script.devices[0].height, 360);
  ASSERT_EQ(script.capture.size(), 8u);
  EXPECT_EQ(script.capture[0].kind, Step::kWait);
  EXPECT_EQ(script.capture[0].number, 100);
  EXPECT_EQ(script.capture[1].frame.pixels, std::vector<uint8_t>{42});
  EXPECT_EQ(script.capture[2].kind, Step::kStatus);
  EXPECT_EQ(script.capture[3].kind, Step::kPresence);
  EXPECT_EQ(script.capture[4].number, 41);
  EXPECT_TRUE(script.capture[5].frame.Empty());
  EXPECT_EQ(script.capture[6].kind, Step::kAwait);
  EXPECT_EQ(script.capture[6].name, "touch");
  EXPECT_EQ(script.capture[7].kind, Step::kRepeat);
}

TEST(FakeSensorScriptTest, ReadsPlugAndPlaySteps) {
  Script script;
  std::string error;
  ASSERT_TRUE(
      ParseScript("hotplug\n"
                  "await go\n"
                  "plug-at-count Sensor-3 32 48\n"
                  "unplug Sensor-3\n",
                  ReadTinyFrame, script, error))
      << error;
  ASSERT_EQ(script.hotplug.size(), 3u);
  EXPECT_EQ(script.hotplug[0].kind, Step::kAwait);
  EXPECT_EQ(script.hotplug[0].name, "go");
  EXPECT_EQ(script.hotplug[1].kind, Step::kPlugAtCount);
  EXPECT_EQ(script.hotplug[1].device.name, "Sensor-3");
  EXPECT_EQ(script.hotplug[1].device.height, 48);
  EXPECT_EQ(script.hotplug[2].kind, Step::kUnplug);
}

TEST(FakeSensorScriptTest, RefusesWrongScriptsNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"device Sensor-1 256\n", "line 1: "},
      {"status 2\n", "line 1: "},
      {"capture\nwait -5\n", "line 2: "},
      {"capture\nwait 99999999999\n", "line 2: "},
      {"capture\nframe ../secret.pgm\n", "line 2: "},
      {"capture\nawait ../elsewhere\n", "line 2: "},
      {"capture\nawait\n", "line 2: "},
      {"capture\nframe missing.pgm\n", "line 2: "},
      {"capture\n\nshake 3\n", "line 3: "},
      {"hotplug\nplug Sensor-2 64\n", "line 2: "},
      {"hotplug\nplug-at-count Sensor-2\n", "line 2: "},
      {"capture\nplug-at-count Sensor-2 64 80\n", "line 2: "},
      {"hotplug\nawait ../elsewhere\n", "line 2: "},
      {"hotplug\nstatus 2\n", "line 2: "},
      {"capture\nunplug Sensor-1\n", "line 2: "},
      {"capture\nhotplug\n", "line 2: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, ReadTinyFrame, script, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(FakeSensorScriptTest, ReadsBinaryPgmAndRefusesShortOrOtherFiles) {
  Frame frame;
  ASSERT_TRUE(ParsePgm(std::string("P5\n# c\n2 2\n255\n") + "\x01\x02\x03\x04", frame));
  EXPECT_EQ(frame.width, 2);
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
  for (const std::string& bad : {std::string("P5\n2 2\n255\n\x01\x02\x03"),  // short
                                 std::string("P2\n1 1\n255\n7"),             // text PGM
                                 std::string("P5\n2 2\n65535\n\x01\x02\x03\x04"),
                                 std::string("P5\n99999 99999\n255\n"), std::string("P5")}) {
    Frame ignored;
    EXPECT_FALSE(ParsePgm(bad, ignored)) << bad;
  }
}

}  // namespace
}  // namespace dactyra::standins
