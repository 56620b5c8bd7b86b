// Finger placed, still and removed for every polling reader: each row runs a reader's
// frames through its rules and lists what the capture loop is told, in order. The readers'
// capture tests keep one touch each, to show that the module reports its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scanners/core/finger_presence.h"
#include "scanners/vendors/presence_rules.h"

namespace dactyra::scanners {
namespace {

std::string NameOf(ScannerEvent event) {
  switch (event) {
    case kEventArmed:
      return "armed";
    case kEventFingerPlaced:
      return "placed";
    case kEventFingerRemoved:
      return "removed";
    default:
      return "event " + std::to_string(static_cast<int32_t>(event));
  }
}

// The events of each frame by name, and "take" where the loop is to take the frame's
// image; a taken image counts as the touch's one unless its frame is among rejected.
std::vector<std::string> FramesTold(FingerPresence& presence, const std::vector<int32_t>& readings,
                                    bool single_per_touch,
                                    const std::vector<size_t>& rejected = {}) {
  std::vector<std::string> told;
  for (size_t frame = 0; frame < readings.size(); ++frame) {
    const FrameVerdict verdict = presence.Frame(readings[frame], single_per_touch);
    for (int32_t i = 0; i < verdict.event_count; ++i) told.push_back(NameOf(verdict.events[i]));
    if (verdict.use == FrameUse::kTakeImage) {
      told.push_back("take");
      presence.ImageTaken(std::find(rejected.begin(), rejected.end(), frame) == rejected.end());
    }
  }
  return told;
}

constexpr bool kOnePerTouch = true;
constexpr bool kEveryImage = false;

TEST(FingerPresenceTest, EachReadersFramesDecideTouchesAndImages) {
  const struct {
    const char* what;
    PresenceRules rules;
    std::vector<int32_t> readings;
    bool single_per_touch;
    std::vector<size_t> rejected;
    std::vector<std::string> expected;
  } cases[] = {
      {"CrossMatch: 1 % after a touch lifts the finger",
       kCrossMatchPresence,
       {40, 1},
       kOnePerTouch,
       {},
       {"placed", "armed", "removed"}},
      {"CrossMatch: 40 % then 41 % is a still finger",
       kCrossMatchPresence,
       {40, 41, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "take", "removed"}},
      {"CrossMatch: a jump of two points is no still finger",
       kCrossMatchPresence,
       {40, 42, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "removed"}},
      {"CrossMatch: still below 10 % gives no image",
       kCrossMatchPresence,
       {5, 5, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "removed"}},
      {"CrossMatch: still at 10 % is enough",
       kCrossMatchPresence,
       {10, 10, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "take", "removed"}},
      {"CrossMatch: 2 % is no finger, 3 % is",
       kCrossMatchPresence,
       {2, 3, 1},
       kOnePerTouch,
       {},
       {"placed", "armed", "removed"}},
      {"CrossMatch: once the touch has its image, later frames only arm",
       kCrossMatchPresence,
       {40, 41, 41, 42, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "take", "armed", "armed", "removed"}},
      {"CrossMatch: every still frame without one image per touch",
       kCrossMatchPresence,
       {40, 41, 41, 50, 0},
       kEveryImage,
       {},
       {"placed", "armed", "armed", "take", "armed", "take", "armed", "removed"}},
      {"CrossMatch: the previous coverage outlives a lift, so a finger put back as it lay is "
       "still at once",
       kCrossMatchPresence,
       {40, 41, 41, 0, 40, 41},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "take", "armed", "removed", "placed", "armed", "take",
        "armed"}},
      {"Identix: 20, 30, 31 % takes the third frame only",
       kIdentixPresence,
       {20, 30, 31, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "armed", "take", "removed"}},
      {"Identix: 15 % is no finger, 16 % is",
       kIdentixPresence,
       {15, 16, 1},
       kOnePerTouch,
       {},
       {"placed", "armed", "removed"}},
      {"Identix: once the touch has its image, later frames only arm",
       kIdentixPresence,
       {20, 22, 22, 0},
       kOnePerTouch,
       {},
       {"placed", "armed", "armed", "take", "armed", "removed"}},
      {"Identix: every still frame without one image per touch",
       kIdentixPresence,
       {20, 22, 40, 41, 0},
       kEveryImage,
       {},
       {"placed", "armed", "armed", "take", "armed", "armed", "take", "removed"}},
      {"ST: one image per touch",
       kStPresence,
       {kFingerSeen, kFingerSeen, kNoFingerSeen},
       kOnePerTouch,
       {},
       {"placed", "armed", "take", "armed", "removed"}},
      {"ST: an image per grab without one image per touch",
       kStPresence,
       {kFingerSeen, kFingerSeen, kNoFingerSeen},
       kEveryImage,
       {},
       {"placed", "armed", "take", "armed", "take", "removed"}},
      {"ST: a failed grab with the best setting is tried again on the next frame",
       kStPresence,
       {kFingerSeen, kFingerSeen, kFingerSeen, kNoFingerSeen},
       kOnePerTouch,
       {0},
       {"placed", "armed", "take", "armed", "take", "armed", "removed"}},
      {"Biometrika: 10, 80, 90, 20 takes the frame the finger is first seen on",
       kBiometrikaPresence,
       {10, 80, 90, 20},
       kOnePerTouch,
       {},
       {"placed", "take", "removed"}},
      {"Biometrika: every present frame without one image per touch",
       kBiometrikaPresence,
       {10, 80, 90, 20},
       kEveryImage,
       {},
       {"placed", "take", "take", "removed"}},
      {"Biometrika: 70 means present, 69 does not",
       kBiometrikaPresence,
       {69, 70, 69},
       kOnePerTouch,
       {},
       {"placed", "take", "removed"}},
      {"Authentec: armed comes first, an accepted image ends the touch's images",
       kAuthentecPresence,
       {kNoFingerSeen, kFingerSeen, kFingerSeen, kNoFingerSeen},
       kOnePerTouch,
       {},
       {"armed", "placed", "take", "armed", "removed"}},
      {"Authentec: a rejected image is taken again",
       kAuthentecPresence,
       {kNoFingerSeen, kFingerSeen, kFingerSeen, kNoFingerSeen},
       kOnePerTouch,
       {1},
       {"armed", "placed", "take", "armed", "take", "removed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FingerPresence presence(c.rules);
    EXPECT_EQ(FramesTold(presence, c.readings, c.single_per_touch, c.rejected), c.expected);
  }
}

TEST(FingerPresenceTest, ResetStartsWithoutAFingerAnImageOrAnEarlierReading) {
  FingerPresence presence(kCrossMatchPresence);
  FramesTold(presence, {40, 41}, kOnePerTouch);  // a finger that has had its image
  presence.Reset();
  // Placed again; 41 is no still reading next to the forgotten 41.
  const std::vector<std::string> expected = {"placed", "armed", "armed", "take"};
  EXPECT_EQ(FramesTold(presence, {41, 42}, kOnePerTouch), expected);
}

}  // namespace
}  // namespace dactyra::scanners
