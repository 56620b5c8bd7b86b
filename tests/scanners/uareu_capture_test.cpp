// The U.are.U module over its stand-in library: several readers with ids of their own,
// plug-and-play notices from the library, statuses turned into events, and large 700 dpi
// images turned into 500 dpi ones.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "dactyra/sensiq.h"
#include "scanners/vendors/resample_700.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/sensiq_session.h"
#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {
namespace {

constexpr const char* kFirst = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kSecond = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
constexpr const char* kThird = "{99999999-8888-7777-6666-555555555555}";
const std::string kFirstId = "UareU\\11111111-2222-3333-4444-555555555555";
const std::string kSecondId = std::string("UareU\\") + kSecond;

std::vector<uint8_t> Pattern(int32_t width, int32_t height,
                             int32_t (*value)(int32_t x, int32_t y)) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value(x, y));
    }
  }
  return pixels;
}

TEST(UareULargeImageTest, TrimTurnAndResample) {
  const auto rows = [](int32_t, int32_t y) { return y % 200; };
  const auto columns = [](int32_t x, int32_t) { return x % 200; };
  const auto white_tail = [](int32_t, int32_t y) { return y >= 680 ? 255 : y % 200; };
  const auto white = [](int32_t, int32_t) { return 255; };
  const struct {
    const char* what;
    int32_t width, height;
    int32_t (*value)(int32_t, int32_t);
    int32_t out_width, out_height;
    int32_t first;  // the first output sample, -1 for none
  } cases[] = {
      // After the turn the first rows are source rows 699 and 698 (values 99 and 98).
      {"rows blend evenly", 600, 700, rows, 428, 500, 99},
      // ... and the first columns are source columns 599 and 598 (values 199 and 198).
      {"columns blend evenly", 600, 700, columns, 428, 500, 199},
      {"white rows at the end are dropped", 600, 700, white_tail, 428, 485, 79},
      {"nothing but white", 600, 700, white, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> image = Pattern(c.width, c.height, c.value);
    std::vector<uint8_t> output;
    int32_t width = -1, height = -1;
    ConvertLargeImage(image.data(), c.width, c.height, output, width, height);
    EXPECT_EQ(width, c.out_width);
    EXPECT_EQ(height, c.out_height);
    ASSERT_EQ(output.size(), static_cast<size_t>(width) * height);
    if (c.first >= 0) {
      EXPECT_EQ(output[0], c.first);
    }
  }
}

TEST(UareULargeImageTest, SourceTwiceTheTargetAveragesBlocks) {
  std::vector<uint8_t> image(16);
  for (int i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(i * 10);
  std::vector<uint8_t> output;
  int32_t width, height;
  ConvertLargeImage(image.data(), 4, 4, output, width, height);
  ASSERT_EQ(width, 2);
  ASSERT_EQ(height, 2);
  // Turned by 180°, the first block is samples 15, 14, 11 and 10 of the source.
  EXPECT_EQ(output, (std::vector<uint8_t>{125, 105, 45, 25}));
}

class UareUCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddLibrary("dpFpFns", "dpFpFns");
    folder_.WritePgm("print.pgm", 40, 60, TwoToneFrame(40, 60));
    folder_.Use();
  }
  void TearDown() override {
    while (SensiqFinalize() > 0) {
    }
  }
  ScannerFolder folder_;
};

struct Change {
  std::string id;
  int32_t code;
  bool operator==(const Change& other) const { return id == other.id && code == other.code; }
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << "{\"" << change.id << "\", "
       << (change.code == SENSIQ_SCANNER_PLUGGED ? "plugged" : "unplugged") << "}";
}

void OnChange(const char* id, int32_t code, void* context) {
  static_cast<std::vector<Change>*>(context)->push_back({id, code});
}

// The plug-and-play steps of these scripts wait for the file "go", which the tests write
// once their monitor callback is set.
TEST_F(UareUCaptureTest, ReadersAreListedInLibraryOrderAndTheirChangesNoticed) {
  folder_.WriteText("libdpFpFns.script", std::string("device ") + kFirst + " 40 60\ndevice " +
                                             kSecond + " 40 60\nhotplug\nawait go\nunplug " +
                                             kSecond + "\nwait 50\nplug " + kSecond +
                                             " 40 60\nplug " + kThird + " 40 60\n");
  ASSERT_EQ(SensiqInitialize(), 0);
  ASSERT_EQ(SensiqGetScannerCount(), 2);
  char id[64];
  ASSERT_EQ(SensiqGetScannerId(0, id, sizeof id), 42);
  EXPECT_EQ(std::string(id), kFirstId);
  ASSERT_EQ(SensiqGetScannerId(1, id, sizeof id), 42);
  EXPECT_EQ(std::string(id), kSecondId);

  std::vector<Change> changes;
  ASSERT_EQ(SensiqSetMonitor(OnChange, &changes), 0);
  folder_.WriteText("go", "");
  EXPECT_TRUE(PumpUntil([&] { return changes.size() >= 3; }));
  // A reader the library did not list before gets its id from the refreshed list.
  const std::vector<Change> expected = {
      {kSecondId, SENSIQ_SCANNER_UNPLUGGED},
      {kSecondId, SENSIQ_SCANNER_PLUGGED},
      {"UareU\\99999999-8888-7777-6666-555555555555", SENSIQ_SCANNER_PLUGGED}};
  EXPECT_EQ(changes, expected);
  // An id in other letter case names the same reader; the module's name alone none.
  std::string lower = kSecondId;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(SensiqStartCapturing(lower.c_str(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SensiqStartCapturing("UareU", nullptr, nullptr, nullptr), SENSIQ_E_FAILED);
}

// Readers plugged in between the module's count of the readers and its list of them (here
// inside the count, while the module handles the second reader's notice) make the list
// refuse the count taken. The second reader keeps its id, and the others are noticed with
// theirs.
TEST_F(UareUCaptureTest, ReadersPluggedBetweenTheCountAndTheListLoseNoId) {
  const std::string fourth = "{44444444-3333-2222-1111-000000000000}";
  const Change second_plugged = {kSecondId, SENSIQ_SCANNER_PLUGGED};
  const Change third_plugged = {"UareU\\99999999-8888-7777-6666-555555555555",
                                SENSIQ_SCANNER_PLUGGED};
  const Change fourth_plugged = {"UareU\\44444444-3333-2222-1111-000000000000",
                                 SENSIQ_SCANNER_PLUGGED};
  const struct {
    const char* what;
    std::string steps;
    std::vector<Change> expected;
  } cases[] = {
      {"one reader meanwhile: the list is read for the new count",
       std::string("plug-at-count ") + kThird + " 40 60\nplug " + kSecond + " 40 60\n",
       {second_plugged, third_plugged}},
      {"one reader at each of two counts: the list is read a third time",
       std::string("plug-at-count ") + kThird + " 40 60\nplug-at-count " + fourth +
           " 40 60\nplug " + kSecond + " 40 60\n",
       {second_plugged, third_plugged, fourth_plugged}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.WriteText("libdpFpFns.script",
                      std::string("device ") + kFirst + " 40 60\nhotplug\nawait go\n" + c.steps);
    ASSERT_EQ(SensiqInitialize(), 0);
    std::vector<Change> changes;
    ASSERT_EQ(SensiqSetMonitor(OnChange, &changes), 0);
    folder_.WriteText("go", "");
    EXPECT_TRUE(PumpUntil([&] { return changes.size() >= c.expected.size(); }));
    PumpFor(std::chrono::milliseconds(50));  // nothing more comes
    EXPECT_EQ(changes, c.expected);
    ASSERT_EQ(SensiqFinalize(), 0);
  }
}

TEST_F(UareUCaptureTest, StatusesBecomeEventsAndTheImageArrivesThroughTheLink) {
  folder_.WriteText("libdpFpFns.script", std::string("device ") + kFirst +
                                             " 40 60\ncapture\nwait 50\nstatus 2\nstatus 8\n"
                                             "status 4\nframe print.pgm\nstatus 3\n");
  VendorCapture capture;
  ASSERT_EQ(capture.Start(kFirstId), kOk);
  ASSERT_TRUE(capture.WaitFor("e4"));
  capture.Stop();
  const std::vector<std::string> expected = {"e3", "e5", "image", "e4"};
  EXPECT_EQ(capture.Sequence(), expected);
  const CapturedImage image = capture.Images().front();
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 60);
  EXPECT_LT(RowMean(image, 0), 100);
}

TEST_F(UareUCaptureTest, LargeImageIsDeliveredAt500Dpi) {
  folder_.WritePgm("large.pgm", 600, 700, TwoToneFrame(600, 700));
  folder_.WriteText("libdpFpFns.script", std::string("device ") + kFirst +
                                             " 600 700\ncapture\nwait 50\nframe large.pgm\n");
  VendorCapture capture;
  ASSERT_EQ(capture.Start(kFirstId), kOk);
  ASSERT_TRUE(capture.WaitForImages(1));
  const CapturedImage image = capture.Images().front();
  EXPECT_EQ(image.width, 428);
  EXPECT_EQ(image.height, 500);
  // Turned by 180°: the bright bottom half of the print arrives on top.
  EXPECT_GT(RowMean(image, 0), 150);
}

}  // namespace
}  // namespace dactyra::scanners::testing

namespace dactyra::scanners::testing {
namespace {

TEST_F(UareUCaptureTest, StopFromInsideTheImageCallbackReleasesTheReader) {
  folder_.WriteText("libdpFpFns.script", std::string("device ") + kFirst +
                                             " 40 60\ncapture\nwait 30\nstatus 2\n"
                                             "frame print.pgm\nstatus 3\nrepeat\n");
  ASSERT_EQ(SensiqInitialize(), 0);
  Recorder recorder;
  int32_t stop_result = 1;
  recorder.after_image = [&](const char* id) { stop_result = SensiqStopCapturing(id); };
  ASSERT_EQ(SensiqStartCapturing(kFirstId.c_str(), Recorder::OnImage, Recorder::OnEvent, &recorder),
            0);
  ASSERT_TRUE(PumpUntil([&] { return recorder.images == 1; }));
  EXPECT_EQ(stop_result, 0);
  PumpFor(std::chrono::milliseconds(300));  // the script would give more images by now
  EXPECT_EQ(recorder.images, 1);
  // The reader can be captured from again.
  ASSERT_EQ(SensiqStartCapturing(kFirstId.c_str(), Recorder::OnImage, Recorder::OnEvent, &recorder),
            0);
  EXPECT_TRUE(PumpUntil([&] { return recorder.images == 2; }));
}

}  // namespace
}  // namespace dactyra::scanners::testing
