// The whole path through the flat interface: the Ethentica module over its stand-in kit,
// scripted touches, images at 500 dpi on the application's thread, and the rules of
// starting, stopping and sharing a sensor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "dactyra/sensiq.h"
#include "scanners/core/runtime_lock.h"
#include "scanners/core/scanner_layer.h"
#include "tests/scanners/sensiq_session.h"

namespace dactyra::scanners::testing {
namespace {

constexpr int32_t kRawWidth = 64, kRawHeight = 80;

class EthenticaCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddEthenticaKit();
    folder_.WritePgm("print.pgm", kRawWidth, kRawHeight, TwoToneFrame(kRawWidth, kRawHeight));
    folder_.WriteText("libFPMAPI.script", EthenticaTouchScript(kRawWidth, kRawHeight));
    folder_.Use();
  }
  void TearDown() override {
    while (SensiqFinalize() > 0) {
    }
  }

  bool EventSeen(int32_t code) const {
    for (const Delivery& d : recorder_.deliveries) {
      if (d.kind == Delivery::kEvent && d.code == code) return true;
    }
    return false;
  }

  ScannerFolder folder_;
  Recorder recorder_;
};

int32_t RowMean(const Delivery& image, int32_t row) {
  const auto begin = image.pixels.begin() + static_cast<ptrdiff_t>(row) * image.width;
  return std::accumulate(begin, begin + image.width, 0) / image.width;
}

TEST_F(EthenticaCaptureTest, PlacingAndLiftingAFingerGivesOneUprightImageBetweenTheEvents) {
  ASSERT_EQ(SensiqInitialize(), 0);
  ASSERT_EQ(SensiqGetScannerCount(), 1);
  char id[32];
  ASSERT_EQ(SensiqGetScannerId(0, id, sizeof id), 9);
  ASSERT_STREQ(id, "Ethentica");
  ASSERT_EQ(SensiqStartCapturing(id, Recorder::OnImage, Recorder::OnEvent, &recorder_), 0);
  ASSERT_TRUE(PumpUntil([&] { return EventSeen(SENSIQ_FINGER_REMOVED); }));

  const std::vector<Delivery>& got = recorder_.deliveries;
  ASSERT_EQ(got.size(), 3u);  // the second "take the image" of the touch gives nothing
  EXPECT_EQ(got[0].kind, Delivery::kEvent);
  EXPECT_EQ(got[0].code, SENSIQ_FINGER_PLACED);
  EXPECT_EQ(got[2].code, SENSIQ_FINGER_REMOVED);
  const Delivery& image = got[1];
  ASSERT_EQ(image.kind, Delivery::kImage);
  EXPECT_EQ(image.id, "Ethentica");
  EXPECT_EQ(image.resolution, 500);
  // 64 × 80 at 403 dpi is 79 × 99 at 500 dpi, less at most the copied outer ring.
  EXPECT_GE(image.width, 77);
  EXPECT_LE(image.width, 79);
  EXPECT_GE(image.height, 97);
  EXPECT_LE(image.height, 99);
  // The sensor's bright bottom half arrives on top.
  EXPECT_GT(RowMean(image, 2), 150);
  EXPECT_LT(RowMean(image, image.height - 3), 100);
}

TEST_F(EthenticaCaptureTest, StopFromInsideTheImageCallbackEndsTheCapture) {
  folder_.WriteText("libFPMAPI.script", EthenticaTouchScript(kRawWidth, kRawHeight, true));
  ASSERT_EQ(SensiqInitialize(), 0);
  int32_t stop_result = 1;
  recorder_.after_image = [&](const char* id) { stop_result = SensiqStopCapturing(id); };
  ASSERT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_), 0);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.images == 1; }));
  EXPECT_EQ(stop_result, 0);
  PumpFor(std::chrono::milliseconds(700));  // the script would touch again by now
  EXPECT_EQ(recorder_.images, 1);
  EXPECT_FALSE(EventSeen(SENSIQ_FINGER_REMOVED));
  EXPECT_EQ(SensiqStopCapturing("Ethentica"), SENSIQ_E_NOT_CAPTURING);
  // The sensor can be captured from again.
  EXPECT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_), 0);
  EXPECT_TRUE(PumpUntil([&] { return recorder_.images == 2; }));
}

TEST_F(EthenticaCaptureTest, FlatInterfaceResults) {
  char buffer[16];
  uint32_t number = 0;
  // Before the first start every function but the start refuses.
  EXPECT_EQ(SensiqFinalize(), SENSIQ_E_NOT_INITIALIZED);
  EXPECT_EQ(SensiqGetScannerCount(), SENSIQ_E_NOT_INITIALIZED);
  EXPECT_EQ(SensiqGetParameter(0, SENSIQ_PARAM_NAME, nullptr), SENSIQ_E_NOT_INITIALIZED);
  EXPECT_EQ(SensiqStopCapturing(nullptr), SENSIQ_E_NOT_INITIALIZED);

  ASSERT_EQ(SensiqInitialize(), 0);
  const struct {
    const char* what;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"name length", SensiqGetParameter(0, SENSIQ_PARAM_NAME, nullptr), 6},
      {"name", SensiqGetParameter(0, SENSIQ_PARAM_NAME, buffer), 0},
      {"type of 11", SensiqGetParameter(0, SENSIQ_PARAM_TYPE, reinterpret_cast<void*>(11)),
       SENSIQ_TYPE_UINT32},
      {"type of 13", SensiqGetParameter(0, SENSIQ_PARAM_TYPE, reinterpret_cast<void*>(13)),
       SENSIQ_TYPE_TEXT},
      {"type of 14", SensiqGetParameter(0, SENSIQ_PARAM_TYPE, reinterpret_cast<void*>(14)),
       SENSIQ_E_INVALID_ARGUMENT},
      {"version without value", SensiqGetParameter(0, SENSIQ_PARAM_VERSION_BUILD, nullptr),
       SENSIQ_E_ARGUMENT_NULL},
      {"version", SensiqGetParameter(0, SENSIQ_PARAM_VERSION, &number), 0},
      {"notice length", SensiqGetParameter(0, SENSIQ_PARAM_NOTICE, nullptr), 44},
      {"other handle", SensiqGetParameter(1, SENSIQ_PARAM_NAME, buffer), SENSIQ_E_INVALID_ARGUMENT},
      {"unknown parameter", SensiqGetParameter(0, 14, buffer), SENSIQ_E_INVALID_PARAMETER},
      {"id size", SensiqGetScannerId(0, nullptr, 0), 10},
      {"id index past the list", SensiqGetScannerId(1, buffer, sizeof buffer),
       SENSIQ_E_INVALID_ARGUMENT},
      {"negative id index", SensiqGetScannerId(-1, buffer, sizeof buffer),
       SENSIQ_E_INVALID_ARGUMENT},
      {"monitor without callback", SensiqSetMonitor(nullptr, nullptr), SENSIQ_E_ARGUMENT_NULL},
      {"clear unset monitor", SensiqClearMonitor(), 0},
      {"capture without id", SensiqStartCapturing(nullptr, nullptr, nullptr, nullptr),
       SENSIQ_E_ARGUMENT_NULL},
      {"capture of an absent scanner",
       SensiqStartCapturing("Biometrika", nullptr, nullptr, nullptr), SENSIQ_E_FAILED},
      {"capture", SensiqStartCapturing("Ethentica", nullptr, nullptr, nullptr), 0},
      {"second capture", SensiqStartCapturing("Ethentica", nullptr, nullptr, nullptr),
       SENSIQ_E_ALREADY_CAPTURING},
      {"second start", SensiqInitialize(), 1},
      {"matching stop", SensiqFinalize(), 1},
      {"stop of an id without capture", SensiqStopCapturing("ST"), SENSIQ_E_NOT_CAPTURING},
      {"stop", SensiqStopCapturing("Ethentica"), 0},
      {"stop all without captures", SensiqStopCapturing(nullptr), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(number, 0x00000009u);

  // A short buffer gets as much as fits, without a terminator.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SensiqGetScannerId(0, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 5), "Ethex");
}

TEST_F(EthenticaCaptureTest, KitThatCannotBeUsedLeavesNoScannerAndTheProgramRunsOn) {
  const struct {
    const char* what;
    std::function<void(ScannerFolder&)> spoil;
  } cases[] = {
      {"no kit", [](ScannerFolder& f) { f.Remove("libFPMAPI.so"); }},
      {"kit without a function",
       [](ScannerFolder& f) { f.AddLibrary("FPMAPI_incomplete", "FPMAPI"); }},
      {"kit without a companion", [](ScannerFolder& f) { f.Remove("libFPMCommon.so"); }},
      {"no sensor attached", [](ScannerFolder& f) { f.Remove("libFPMAPI.script"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScannerFolder folder;
    folder.AddEthenticaKit();
    folder.WriteText("libFPMAPI.script", EthenticaTouchScript(kRawWidth, kRawHeight));
    folder.WritePgm("print.pgm", kRawWidth, kRawHeight, TwoToneFrame(kRawWidth, kRawHeight));
    c.spoil(folder);
    folder.Use();
    ASSERT_EQ(SensiqInitialize(), 0);
    EXPECT_EQ(SensiqGetScannerCount(), 0);
    EXPECT_EQ(SensiqStartCapturing("Ethentica", nullptr, nullptr, nullptr), SENSIQ_E_FAILED);
    EXPECT_EQ(SensiqFinalize(), 0);
  }
}

// The probe program over this test's folders, capturing from the Ethentica sensor.
std::string ProbeCommand(const ScannerFolder& folder) {
  return std::string(DACTYRA_SENSIQ_PROBE) + " " + folder.Path() + " " + folder.LockFolder() +
         " Ethentica";
}

// What a second program over the folders gets: its "count=... start=..." line.
std::string SecondProgramSees(const ScannerFolder& folder) {
  std::unique_ptr<FILE, int (*)(FILE*)> probe(popen(ProbeCommand(folder).c_str(), "r"), pclose);
  char line[64] = {};
  if (probe == nullptr || std::fgets(line, sizeof line, probe.get()) == nullptr) return "";
  return line;
}

TEST_F(EthenticaCaptureTest, SecondProgramSeesNoSensor) {
  ASSERT_EQ(SensiqInitialize(), 0);
  ASSERT_EQ(SensiqStartCapturing("Ethentica", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SecondProgramSees(folder_), "count=0 start=-1\n");
}

// The sensor stays with the program that took it first for as long as that program runs,
// also after it has finalized the scanner manager.
TEST_F(EthenticaCaptureTest, ProgramStartedWhileTheFirstStillRunsSeesNoSensor) {
  const std::string done = folder_.Path() + "/first-done";
  std::unique_ptr<FILE, int (*)(FILE*)> first(
      popen((ProbeCommand(folder_) + " " + done + " >/dev/null").c_str(), "w"), pclose);
  ASSERT_NE(first, nullptr);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(done));
  EXPECT_EQ(SecondProgramSees(folder_), "count=0 start=-1\n");
}

// A lock folder that is not this user's own keeps every scanner that needs a marker away, and
// the manager says why.
TEST_F(EthenticaCaptureTest, UnusableLockFolderRefusesTheSensorSayingWhy) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& folder)> spoil;  // false: can not be arranged here
    const char* why;
  };
  const Case cases[] = {
      {"a link to a folder",
       [this](const std::string& folder) {
         return ::symlink(folder_.LockFolder().c_str(), folder.c_str()) == 0;
       },
       "it is a symbolic link"},
      {"a file in its place",
       [](const std::string& folder) { return static_cast<bool>(std::ofstream(folder) << "x"); },
       "it is not a folder"},
      {"another user's folder",
       [](const std::string& folder) {
         return ::geteuid() == 0 && ::mkdir(folder.c_str(), 0700) == 0 &&
                ::chown(folder.c_str(), 65534, 65534) == 0;
       },
       "owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = folder_.Path() + "/locks " + c.what;
    if (!c.spoil(folder)) continue;  // another user's folder needs root
    SetRuntimeLockFolder(folder);
    ASSERT_EQ(SensiqInitialize(), 0);
    EXPECT_EQ(SensiqStartCapturing("Ethentica", nullptr, nullptr, nullptr), SENSIQ_E_FAILED);
    char text[512] = {};
    ASSERT_GE(SensiqGetParameter(0, SENSIQ_PARAM_LOCK_FOLDER_PROBLEM, text), 0);
    EXPECT_EQ(std::string(text), "Can not use the lock folder " + folder + ": " + c.why);
    EXPECT_EQ(SensiqFinalize(), 0);
  }
  folder_.Use();
  ASSERT_EQ(SensiqInitialize(), 0);
  EXPECT_EQ(SensiqGetParameter(0, SENSIQ_PARAM_LOCK_FOLDER_PROBLEM, nullptr), 0) << "no text";
}

TEST_F(EthenticaCaptureTest, ScannerBusyElsewhereRefusesThenCapturesOnceFree) {
  ASSERT_EQ(SensiqInitialize(), 0);
  {
    RuntimeLock elsewhere;  // another process capturing from the sensor
    ASSERT_TRUE(elsewhere.TryLock("scanner-Ethentica"));
    EXPECT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_),
              SENSIQ_E_FAILED);
  }
  // The failed start left nothing registered: the new capture delivers once per image.
  ASSERT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_), 0);
  ASSERT_TRUE(PumpUntil([&] { return EventSeen(SENSIQ_FINGER_REMOVED); }));
  EXPECT_EQ(recorder_.images, 1);
}

TEST_F(EthenticaCaptureTest, TraceLinesGoToTheSink) {
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
  } trace;
  SensiqSetTraceSink(
      [](const char* line, void* context) {
        auto* t = static_cast<Lines*>(context);
        std::lock_guard<std::mutex> lock(t->mutex);
        t->lines.push_back(line);
      },
      &trace);
  ASSERT_EQ(SensiqInitialize(), 0);
  ASSERT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_), 0);
  ASSERT_TRUE(PumpUntil([&] { return EventSeen(SENSIQ_FINGER_REMOVED); }));
  SensiqStopCapturing(nullptr);
  SensiqSetTraceSink(nullptr, nullptr);
  auto has = [&](const std::string& prefix) {
    for (const std::string& line : trace.lines) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("-----> Ethentica Start Scanning ...\n"));
  EXPECT_TRUE(has("-----> FPS_STATUS_FINGER_TOUCHING  ...\n"));
  EXPECT_TRUE(has("-----> 0 1  ...\n"));
  EXPECT_TRUE(has("-----> FPS_STATUS_FINGER_REMOVED  ...\n"));
  EXPECT_TRUE(has("-----> Ethentica Stop Scanning ... 0x"));
}

// Run under AddressSanitizer, this is the leak check of the capture threads and records.
TEST_F(EthenticaCaptureTest, AThousandStartsAndStops) {
  ASSERT_EQ(SensiqInitialize(), 0);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(SensiqStartCapturing("Ethentica", Recorder::OnImage, Recorder::OnEvent, &recorder_),
              0);
    ASSERT_EQ(SensiqStopCapturing("Ethentica"), 0);
  }
}

TEST_F(EthenticaCaptureTest, OneShotCaptureThroughTheScannerLayer) {
  ScannerLayer layer;
  ScannerHandle scanner = nullptr;
  ASSERT_EQ(layer.OpenScanner("Ethentica", scanner), kOk);
  std::vector<uint8_t> buffer(100 * 100);
  int32_t width = 0, height = 0;
  ASSERT_EQ(scanner->WaitForImage(10000, &width, &height, buffer.data(),
                                  static_cast<int32_t>(buffer.size())),
            kOk);
  EXPECT_GE(width, 77);
  EXPECT_GE(height, 97);
  EXPECT_FALSE(scanner->IsCapturing());
  ScannerHandle unknown = nullptr;
  EXPECT_EQ(layer.OpenScanner("Identix", unknown), kUnknownScannerId);
}

}  // namespace
}  // namespace dactyra::scanners::testing
