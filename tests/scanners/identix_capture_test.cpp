// The Identix module over its stand-in library: frames polled into the capture buffer,
// delivered once the coverage holds within three points.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/vendor_capture.h"
#include "tests/scanners/vendor_kits.h"

namespace dactyra::scanners::testing {
namespace {

constexpr int32_t kSide = 20;

// A still finger and the module's own threshold; the rest of its rules (one image per
// touch) are cases of FingerPresenceTest.
TEST(IdentixCaptureTest, CoverageDecidesTouchesAndImages) {
  const struct {
    const char* what;
    std::vector<int32_t> coverages;
    std::vector<std::string> expected;
  } cases[] = {
      {"20, 30, 31 % delivers the third frame only",
       {20, 30, 31},
       {"e3", "e1", "e1", "e1", "image", "e4"}},
      {"15 % is no finger, 16 % is", {15, 16, 1}, {"e3", "e1", "e4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScannerFolder folder;
    folder.AddLibrary("dfr2090u", "dfr2090u");
    folder.WriteText("libdfr2090u.script", "device Identix-0 20 20\ncapture\nwait 50\n" +
                                               CoverageFrames(folder, kSide, kSide, c.coverages) +
                                               "frame none\n");
    folder.Use();
    VendorCapture capture;
    ASSERT_EQ(capture.Start("Identix", 1), kOk);
    ASSERT_TRUE(capture.WaitFor("e4"));
    capture.Stop();
    EXPECT_EQ(capture.Sequence(), c.expected);
  }
}

TEST(IdentixCaptureTest, ImageArrivesTopRowFirst) {
  ScannerFolder folder;
  folder.AddLibrary("dfr2090u", "dfr2090u");
  folder.WriteText("libdfr2090u.script", "device Identix-0 20 20\ncapture\n" +
                                             CoverageFrames(folder, kSide, kSide, {40, 40}));
  folder.Use();
  VendorCapture capture;
  ASSERT_EQ(capture.Start("Identix"), kOk);
  ASSERT_TRUE(capture.WaitForImages(1));
  const CapturedImage image = capture.Images().front();
  EXPECT_EQ(image.width, kSide);
  EXPECT_EQ(image.height, 8);
  EXPECT_LT(RowMean(image, 0), 60);
  EXPECT_GT(RowMean(image, image.height - 1), 140);
}

TEST(IdentixCaptureTest, FrameOfAnotherSizeEndsTheCapture) {
  ScannerFolder folder;
  folder.AddLibrary("dfr2090u", "dfr2090u");
  folder.WriteText("libdfr2090u.script",
                   "device Identix-0 20 20\ncapture\n" + CoverageFrames(folder, 24, 20, {40}));
  folder.Use();
  VendorCapture capture;
  ASSERT_EQ(capture.Start("Identix"), kOk);
  for (int i = 0; i < 1000 && capture.Scanner()->IsCapturing(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the thread ends on its own
  }
  EXPECT_FALSE(capture.Scanner()->IsCapturing());
  EXPECT_TRUE(capture.Images().empty());
}

}  // namespace
}  // namespace dactyra::scanners::testing
