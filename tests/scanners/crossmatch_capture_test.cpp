// The CrossMatch module over its stand-in library: frames judged by their coverage, one
// image per still finger, and readers plugged in and out reported by the library.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dactyra/sensiq.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/sensiq_session.h"
#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {
namespace {

constexpr int32_t kSide = 20;

// Writes one frame per coverage (0 = nothing on the sensor) and a script that shows them
// in order, then nothing.
void WriteCoverageScript(ScannerFolder& folder, const std::vector<int32_t>& coverages) {
  std::string script = "device CrossMatch-0 20 20\ncapture\nwait 50\n";
  for (int32_t coverage : coverages) {
    const std::string frame = "c" + std::to_string(coverage) + ".pgm";
    folder.WritePgm(frame, kSide, kSide, CoverageFrame(kSide, kSide, coverage));
    script += "frame " + frame + "\n";
  }
  folder.WriteText("libUsb4xx.script", script + "frame none\n");
}

// A touch, a still finger and the module's own threshold; the rest of its rules (still
// fingers, one image per touch) are cases of FingerPresenceTest.
TEST(CrossMatchCaptureTest, CoverageDecidesTouchesAndImages) {
  const struct {
    const char* what;
    std::vector<int32_t> coverages;
    int32_t single_per_touch;
    std::vector<std::string> expected;
  } cases[] = {
      {"1 % after a touch lifts the finger", {40, 1}, 1, {"e3", "e1", "e4"}},
      {"40 % then 41 % gives one image", {40, 41}, 1, {"e3", "e1", "e1", "image", "e4"}},
      {"2 % is no finger, 3 % is", {2, 3, 1}, 1, {"e3", "e1", "e4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScannerFolder folder;
    folder.AddLibrary("Usb4xx", "Usb4xx");
    WriteCoverageScript(folder, c.coverages);
    folder.Use();
    VendorCapture capture;
    ASSERT_EQ(capture.Start("CrossMatch", c.single_per_touch), kOk);
    ASSERT_TRUE(capture.WaitFor("e4"));
    capture.Stop();
    EXPECT_EQ(capture.Sequence(), c.expected);
  }
}

TEST(CrossMatchCaptureTest, ImageArrivesTopRowFirst) {
  ScannerFolder folder;
  folder.AddLibrary("Usb4xx", "Usb4xx");
  WriteCoverageScript(folder, {40, 40});
  folder.Use();
  VendorCapture capture;
  ASSERT_EQ(capture.Start("CrossMatch"), kOk);
  ASSERT_TRUE(capture.WaitForImages(1));
  const CapturedImage image = capture.Images().front();
  // 40 % of 20 × 20: eight rows of print, the white rest cropped.
  EXPECT_EQ(image.width, kSide);
  EXPECT_EQ(image.height, 8);
  EXPECT_LT(RowMean(image, 0), 60);
  EXPECT_GT(RowMean(image, image.height - 1), 140);
}

TEST(CrossMatchCaptureTest, LibraryWithoutAFunctionItNeedsIsNotUsed) {
  const struct {
    const char* library;
    int32_t count;
  } cases[] = {{"Usb4xx_incomplete", 0}, {"Usb4xx_without_reset", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    ScannerFolder folder;
    folder.AddLibrary(c.library, "Usb4xx");
    WriteCoverageScript(folder, {});
    folder.Use();
    ASSERT_EQ(SensiqInitialize(), 0);
    EXPECT_EQ(SensiqGetScannerCount(), c.count);
    EXPECT_EQ(SensiqFinalize(), 0);
  }
}

struct Change {
  std::string id;
  int32_t code;
  bool operator==(const Change& other) const { return id == other.id && code == other.code; }
};

void OnChange(const char* id, int32_t code, void* context) {
  static_cast<std::vector<Change>*>(context)->push_back({id, code});
}

TEST(CrossMatchCaptureTest, ReadersPluggedOutAndInReachTheApplication) {
  ScannerFolder folder;
  folder.AddLibrary("Usb4xx", "Usb4xx");
  folder.WriteText("libUsb4xx.script",
                   "device CrossMatch-0 20 20\n"
                   "hotplug\n"
                   "wait 200\n"
                   "unplug CrossMatch-0\n"
                   "wait 50\n"
                   "plug CrossMatch-0 20 20\n");
  folder.Use();
  ASSERT_EQ(SensiqInitialize(), 0);
  std::vector<Change> changes;
  ASSERT_EQ(SensiqSetMonitor(OnChange, &changes), 0);
  EXPECT_TRUE(PumpUntil([&] { return changes.size() >= 2; }));
  const std::vector<Change> expected = {{"CrossMatch", SENSIQ_SCANNER_UNPLUGGED},
                                        {"CrossMatch", SENSIQ_SCANNER_PLUGGED}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(SensiqFinalize(), 0);
}

}  // namespace
}  // namespace dactyra::scanners::testing
