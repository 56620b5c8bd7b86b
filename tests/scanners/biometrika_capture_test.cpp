// The Biometrika module over its stand-in libraries: presence values decide the touches,
// the first frame of a touch becomes the library's full image, whatever its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {
namespace {

// Scripts frames of the given presence values; 0 shows nothing on the sensor.
std::string PresenceScript(const std::string& device, const std::vector<int32_t>& presences,
                           const std::string& frame) {
  std::string script = "device Biometrika-0 " + device + "\ncapture\nwait 50\n";
  for (int32_t presence : presences) {
    script += "presence " + std::to_string(presence) + "\nframe " + frame + "\n";
  }
  return script + "presence 0\nframe none\n";
}

class BiometrikaCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("fx3scan", "fx3scan");
    folder_.AddLibrary("fx3", "fx3");
    folder_.WritePgm("print.pgm", 40, 60, TwoToneFrame(40, 60));
    folder_.Use();
  }
  ScannerFolder folder_;
};

// Every present frame without one image per touch, and the presence threshold, are cases
// of FingerPresenceTest.
TEST_F(BiometrikaCaptureTest, PresenceValuesDecideTouchesAndImages) {
  folder_.WriteText("libfx3scan.script", PresenceScript("40 60", {10, 80, 90, 20}, "print.pgm"));
  VendorCapture capture;
  ASSERT_EQ(capture.Start("Biometrika", 1), kOk);
  ASSERT_TRUE(capture.WaitFor("e4"));
  capture.Stop();
  // Armed once, then the first frame of the touch only.
  const std::vector<std::string> expected = {"e1", "e3", "e2", "image", "e4"};
  EXPECT_EQ(capture.Sequence(), expected);
}

TEST_F(BiometrikaCaptureTest, FullImageLargerThanTheUsualWindowArrivesWhole) {
  // 400 × 760 is more than the 300 × 600 samples a capture buffer was once made for.
  folder_.WritePgm("large.pgm", 400, 760, TwoToneFrame(400, 760));
  folder_.WriteText("libfx3scan.script", PresenceScript("400 760", {80}, "large.pgm"));
  VendorCapture capture;
  ASSERT_EQ(capture.Start("Biometrika"), kOk);
  ASSERT_TRUE(capture.WaitForImages(1));
  const CapturedImage image = capture.Images().front();
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 760);
  // Rows arrive top first: the dark half of the print on top.
  EXPECT_LT(RowMean(image, 0), 100);
  EXPECT_GT(RowMean(image, image.height - 1), 150);
}

TEST_F(BiometrikaCaptureTest, FrameBeyondTheLibrarysMaximumRaisesAnErrorAndCaptureGoesOn) {
  folder_.WritePgm("wide.pgm", 520, 40, TwoToneFrame(520, 40));
  folder_.WriteText("libfx3scan.script", PresenceScript("520 40", {80}, "wide.pgm"));
  VendorCapture capture;
  ASSERT_EQ(capture.Start("Biometrika"), kOk);
  ASSERT_TRUE(capture.WaitFor("e4"));
  capture.Stop();
  const std::vector<std::string> expected = {"e1", "e3", "e2", "error", "e4"};
  EXPECT_EQ(capture.Sequence(), expected);
  EXPECT_EQ(capture.Errors(), std::vector<HResult>{MakeCode(0x800421FA)});  // library error -6
}

}  // namespace
}  // namespace dactyra::scanners::testing
