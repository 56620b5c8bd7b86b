// The Authentec module over its stand-in library, and its own image-quality test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scanners/vendors/authentec_quality.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {
namespace {

using authentec::BlockQuality;
using authentec::ContrastScore;
using authentec::GreyImage;
using authentec::MakeGreyImage;
using authentec::QualityRejects;

// Diagonal ridges with a period of eight samples: a print as far as the test can tell.
std::vector<uint8_t> Ridges(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(128 + 100 * std::sin((x + y) * 3.14159265 / 4));
    }
  }
  return pixels;
}

TEST(AuthentecQualityTest, VerdictsOnSizeContrastAndBackground) {
  const std::vector<uint8_t> ridges = Ridges(64, 64);
  const std::vector<uint8_t> flat(64 * 64, 140);
  const struct {
    const char* what;
    const std::vector<uint8_t>* pixels;
    int32_t width, height;
    int32_t min_contrast;
    double max_background;
    bool rejected;
  } cases[] = {
      {"ridges pass the defaults", &ridges, 64, 64, 20, 55.0, false},
      {"one grey value has no contrast", &flat, 64, 64, 20, 55.0, true},
      {"one grey value is all background", &flat, 64, 64, 0, 55.0, true},
      {"without both checks only the size counts", &flat, 64, 64, 0, 0.0, false},
      {"15 samples wide is too small", &ridges, 15, 64, 0, 0.0, true},
      {"15 rows high is too small", &ridges, 64, 15, 0, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GreyImage image = MakeGreyImage(c.pixels->data(), c.width, c.height);
    EXPECT_EQ(QualityRejects(image, c.min_contrast, c.max_background), c.rejected);
  }
}

TEST(AuthentecQualityTest, ContrastScoreNeedsEnoughDifferencesInTheTopThird) {
  const std::vector<uint8_t> large = Ridges(64, 64);
  GreyImage image = MakeGreyImage(large.data(), 64, 64);
  EXPECT_GT(ContrastScore(image), 20u);
  // 32 × 32: the top third holds fewer than 350 differences.
  const std::vector<uint8_t> small = Ridges(32, 32);
  image = MakeGreyImage(small.data(), 32, 32);
  EXPECT_EQ(ContrastScore(image), 0u);
}

TEST(AuthentecQualityTest, BlockQualities) {
  const struct {
    const char* what;
    int64_t h, d1, v, d2;
    int32_t quality;
  } cases[] = {
      {"all four equal", 9000, 9000, 9000, 9000, 255},
      {"flat block", 5120, 10, 4000, 100, 255},
      {"ridges along the horizontal", 1000, 6000, 12000, 6000, 21},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlockQuality(c.h, c.d1, c.v, c.d2), c.quality) << c.what;
  }
}

class AuthentecCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("FLRpc", "FLRpc");
    folder_.WritePgm("print.pgm", 64, 64, Ridges(64, 64));
    folder_.WritePgm("narrow.pgm", 15, 64, Ridges(15, 64));
    folder_.Use();
  }
  // Presence off, on, on, off, the two "on" frames showing the given print.
  void WriteTouch(const std::string& print) {
    folder_.WriteText("libFLRpc.script",
                      "device Authentec-0 64 64\ncapture\n"
                      "presence 0\nframe none\n"
                      "presence 80\nframe " +
                          print +
                          "\n"
                          "presence 80\nframe " +
                          print +
                          "\n"
                          "presence 0\nframe none\n");
  }
  ScannerFolder folder_;
};

TEST_F(AuthentecCaptureTest, AcceptedImageOncePerTouchRejectedOneRetaken) {
  const struct {
    const char* print;
    std::vector<std::string> expected;
  } cases[] = {
      {"print.pgm", {"e1", "e3", "e2", "image", "e1", "e4"}},
      {"narrow.pgm", {"e1", "e3", "e2", "image", "e1", "e2", "image", "e4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.print);
    WriteTouch(c.print);
    VendorCapture capture;
    ASSERT_EQ(capture.Start("Authentec"), kOk);
    ASSERT_TRUE(capture.WaitFor("e4"));
    capture.Stop();
    EXPECT_EQ(capture.Sequence(), c.expected);
  }
}

TEST_F(AuthentecCaptureTest, ImagesArriveTopRowFirstAndBitmapsAreMadeOncePerStart) {
  folder_.WritePgm("halves.pgm", 64, 80, TwoToneFrame(64, 80));
  WriteTouch("halves.pgm");
  VendorCapture capture;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(capture.Start("Authentec", 0), kOk);
    ASSERT_TRUE(capture.WaitForImages(round + 1));
    capture.Stop();
  }
  const CapturedImage image = capture.Images().front();
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 80);
  EXPECT_LT(RowMean(image, 0), 100);
  void* library = dlopen((folder_.Path() + "/libFLRpc.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto made = reinterpret_cast<int32_t (*)()>(dlsym(library, "FingerLocStandinBitmapsMade"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made(), 2);
  dlclose(library);
}

}  // namespace
}  // namespace dactyra::scanners::testing
