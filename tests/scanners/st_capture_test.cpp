// The ST module over its stand-in library: grabs until a finger shows, then one image with
// the library's best setting per touch.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dactyra/sensiq.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {
namespace {

class StCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("tci", "tci");
    folder_.WritePgm("print.pgm", 40, 60, TwoToneFrame(40, 60));
    folder_.Use();
  }
  ScannerFolder folder_;
};

// A grab per frame and its touches are cases of FingerPresenceTest.
TEST_F(StCaptureTest, TouchGivesImagesWithTheBestSetting) {
  folder_.WriteText("libtci.script",
                    "device ST-0 40 60\ncapture\nwait 50\nframe print.pgm\nframe print.pgm\n"
                    "frame none\n");
  VendorCapture capture;
  ASSERT_EQ(capture.Start("ST", 1), kOk);
  ASSERT_TRUE(capture.WaitFor("e4"));
  capture.Stop();
  // One image per touch.
  const std::vector<std::string> expected = {"e3", "e1", "image", "e1", "e4"};
  EXPECT_EQ(capture.Sequence(), expected);
  const std::vector<CapturedImage> images = capture.Images();
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0].width, 40);
  EXPECT_EQ(images[0].height, 60);
  EXPECT_LT(RowMean(images[0], 0), 100);  // grabbed top row first, delivered as is
}

TEST_F(StCaptureTest, LibraryWithoutReadersListsNoScanner) {
  folder_.WriteText("libtci.script", "capture\n");
  ASSERT_EQ(SensiqInitialize(), 0);
  EXPECT_EQ(SensiqGetScannerCount(), 0);
  EXPECT_EQ(SensiqStartCapturing("ST", nullptr, nullptr, nullptr), SENSIQ_E_FAILED);
  EXPECT_EQ(SensiqFinalize(), 0);
}

TEST_F(StCaptureTest, FrameOfAnotherSizeEndsTheCapture) {
  folder_.WriteText("libtci.script", "device ST-0 40 50\ncapture\nframe print.pgm\n");
  VendorCapture capture;
  ASSERT_EQ(capture.Start("ST"), kOk);
  for (int i = 0; i < 1000 && capture.Scanner()->IsCapturing(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the thread ends on its own
  }
  EXPECT_FALSE(capture.Scanner()->IsCapturing());
  EXPECT_TRUE(capture.Images().empty());
}

}  // namespace
}  // namespace dactyra::scanners::testing
