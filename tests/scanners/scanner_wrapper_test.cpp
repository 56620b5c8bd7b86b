// The application's wrapper: texts for codes and events, typed parameters, the scanner
// list, and deliveries through the application's own event loop.
#include <gtest/gtest.h>

#include <thread>

#include "base/event_loop.h"
#include "base/exception.h"
#include "dactyra/sensiq.h"
#include "scanners/wrapper/scanner_dispatcher.h"
#include "scanners/wrapper/sensiq_wrapper.h"
#include "tests/scanners/sensiq_session.h"

namespace dactyra::scanners::testing {
namespace {

TEST(SensiqWrapperTextTest, ResultAndEventTexts) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {SensiqResultText(0), "OK"},
      {SensiqResultText(3), "OK (3)"},
      {SensiqResultText(-101), "Already capturing"},
      {SensiqResultText(-7), "-7"},
      {SensiqErrorText(5), ""},
      {MonitorEventText(2, "UareU\\0123"), "Unplugged: UareU\\0123"},
      {MonitorEventText(1, ""), "Plugged"},
      {MonitorEventText(5, ""), "5"},
      {ScannerEventText(1, ""), "Finger down"},
      {ScannerEventText(1, "Ethentica"), "Finger placed onto Ethentica"},
      {ScannerEventText(2, "ST"), "Finger removed from ST"},
      {ScannerEventText(2, ""), "Finger up"},
      {ScannerEventText(9, "ST"), "9 on ST"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(SensiqWrapperTextTest, CheckRaisesTheCodeWithItsText) {
  EXPECT_NO_THROW(SensiqCheck(0));
  try {
    SensiqCheck(-3);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.Message(), "Sensiq error:\n\tCode = -3\n\tDescription = Not initialized");
  }
}

class SensiqWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.AddEthenticaKit();
    folder_.WritePgm("print.pgm", 64, 80, TwoToneFrame(64, 80));
    folder_.WriteText("libFPMAPI.script", EthenticaTouchScript(64, 80));
    folder_.Use();
    ASSERT_EQ(SensiqInitialize(), 0);
  }
  void TearDown() override {
    while (SensiqFinalize() > 0) {
    }
  }
  ScannerFolder folder_;
};

TEST_F(SensiqWrapperTest, ParametersAndScannerList) {
  EXPECT_EQ(SensiqName(0), "Sensiq");
  EXPECT_EQ(SensiqVersionHigh(0), 0x00000009u);
  EXPECT_EQ(SensiqVersionLow(0), 0x00040000u);
  EXPECT_EQ(SensiqNotice(0).size(), 44u);
  EXPECT_THROW(SensiqGetIntParameter(0, SENSIQ_PARAM_NAME), CException);
  EXPECT_THROW(SensiqName(1), CException);
  std::vector<std::string> list = {"stale"};
  SensiqListScanners(list);
  EXPECT_EQ(list, std::vector<std::string>{"Ethentica"});
  EXPECT_THROW(SensiqScannerId(1), CException);
}

TEST_F(SensiqWrapperTest, DeliveriesArriveOnTheEventLoopsThread) {
  struct Seen {
    std::vector<std::string> log;
    bool other_thread = false;
    std::thread::id loop_thread = std::this_thread::get_id();
  } seen;
  CEventLoop loop([](const ThreadMessage& message) -> intptr_t {
    CScannerDispatcher::Handle(message);
    return 0;
  });
  CScannerDispatcher dispatcher(&loop);
  auto on_image = [](const char* id, int32_t width, int32_t height, const uint8_t*,
                     int32_t resolution, void* context) {
    auto* s = static_cast<Seen*>(context);
    s->other_thread |= std::this_thread::get_id() != s->loop_thread;
    s->log.push_back(std::string("Image from scanner: ") + id + " " +
                     std::to_string(width > 0 && height > 0) + " " + std::to_string(resolution));
  };
  auto on_event = [](const char* id, int32_t code, void* context) {
    auto* s = static_cast<Seen*>(context);
    s->other_thread |= std::this_thread::get_id() != s->loop_thread;
    s->log.push_back(ScannerEventText(code, id));
  };
  ASSERT_EQ(SensiqStartCapturing("Ethentica", on_image, on_event, &seen), 0);
  for (int i = 0; i < 500 && seen.log.size() < 3; ++i) {
    loop.ProcessOne(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen.log, (std::vector<std::string>{"Finger placed onto Ethentica",
                                                "Image from scanner: Ethentica 1 500",
                                                "Finger removed from Ethentica"}));
  EXPECT_FALSE(seen.other_thread);
  SensiqStopCapturing(nullptr);
}

}  // namespace
}  // namespace dactyra::scanners::testing
