// The scanner object's capture template: its start and stop rules, synchronous and
// one-shot capture, and deliveries that own their pixels and die with their object.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scanners/core/dispatcher.h"
#include "scanners/core/scanner_object.h"
#include "scanners/core/trace.h"

namespace dactyra::scanners {
namespace {

// A scanner whose capture loop is a function of the test.
class ScriptedScanner : public CsslImpl {
 public:
  std::string GetId() const override { return "Scripted"; }

  std::function<void(ScriptedScanner&)> loop;
  HResult release_result = kOk;
  std::atomic<bool> loop_done{false};

  // A w × h image of values start, start + 1, ... (nothing uniform, so no cropping).
  void Deliver(uint8_t start, int32_t width, int32_t height) {
    AllocateBuf(width, height);
    {
      std::lock_guard<std::mutex> lock(BufferLock());
      for (int32_t i = 0; i < width * height; ++i) {
        CaptureBuffer()[i] = static_cast<uint8_t>(start + i);
      }
    }
    FinishImage();
  }
  void Raise(int32_t code) { RaiseEvent(code); }
  bool Continue() const { return ShouldContinue(); }

 protected:
  HResult Acquire() override { return kOk; }
  HResult Release() override { return release_result; }
  HResult CaptureLoop() override {
    if (loop) loop(*this);
    loop_done = true;
    while (SleepUnlessStopped(10)) {
    }
    return kOk;
  }
};

struct Received {
  std::vector<std::vector<uint8_t>> images;
  std::vector<int32_t> events;

  static void OnImage(void* cookie, int32_t width, int32_t height, const uint8_t* pixels) {
    static_cast<Received*>(cookie)->images.emplace_back(pixels, pixels + width * height);
  }
  static void OnEvent(void* cookie, int32_t code) {
    static_cast<Received*>(cookie)->events.push_back(code);
  }
};

std::shared_ptr<ScriptedScanner> MakeScanner() {
  return std::make_shared<CFPScanner<ScriptedScanner>>();
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) Dispatcher::Instance().RunQueued(10);
  return done();
}

TEST(ScannerObjectTest, StartTwiceIsRefusedAndStopReturnsTheVendorsRelease) {
  auto scanner = MakeScanner();
  scanner->release_result = 7;
  EXPECT_EQ(scanner->StopCapturing(), 7);  // never captured
  EXPECT_EQ(scanner->StartCapturing(), kOk);
  EXPECT_EQ(scanner->StartCapturing(), kAlreadyCapturing);
  EXPECT_EQ(scanner->StopCapturing(), 7);
  EXPECT_FALSE(scanner->IsCapturing());
  EXPECT_EQ(scanner->StartCapturing(), kOk);  // a new capture after a stop
  EXPECT_EQ(scanner->StopCapturing(), 7);
}

TEST(ScannerObjectTest, AdviseWithoutCallbacksForAnUnknownCookieChangesNothing) {
  auto scanner = MakeScanner();
  Received received;
  int unknown = 0;
  EXPECT_EQ(scanner->Advise(&received, Received::OnImage, nullptr, nullptr), kOk);
  EXPECT_EQ(scanner->Advise(&unknown, nullptr, nullptr, nullptr), kOk);
  scanner->loop = [](ScriptedScanner& s) { s.Deliver(1, 4, 3); };
  ASSERT_EQ(scanner->StartCapturing(), kOk);
  EXPECT_TRUE(WaitFor([&] { return received.images.size() == 1; }));
  scanner->StopCapturing();
}

TEST(ScannerObjectTest, EachDeliveryOwnsItsPixels) {
  auto scanner = MakeScanner();
  Received received;
  scanner->Advise(&received, Received::OnImage, nullptr, nullptr);
  // Both images are posted before the first is handled; the second is larger, so a
  // shared delivery buffer would have been overwritten or even reallocated under the first.
  scanner->loop = [](ScriptedScanner& s) {
    s.Deliver(10, 4, 3);
    s.Deliver(100, 8, 6);
  };
  ASSERT_EQ(scanner->StartCapturing(), kOk);
  ASSERT_TRUE(WaitFor([&] { return scanner->loop_done.load(); }));
  ASSERT_TRUE(WaitFor([&] { return received.images.size() == 2; }));
  ASSERT_EQ(received.images[0].size(), 12u);
  EXPECT_EQ(received.images[0].front(), 10);
  EXPECT_EQ(received.images[0].back(), 21);
  ASSERT_EQ(received.images[1].size(), 48u);
  EXPECT_EQ(received.images[1].front(), 100);
  scanner->StopCapturing();
}

TEST(ScannerObjectTest, DeliveriesOfADestroyedObjectAreDropped) {
  auto scanner = MakeScanner();
  Received received;
  scanner->Advise(&received, Received::OnImage, Received::OnEvent, nullptr);
  scanner->loop = [](ScriptedScanner& s) {
    s.Raise(kEventFingerPlaced);
    s.Deliver(1, 4, 3);
  };
  ASSERT_EQ(scanner->StartCapturing(), kOk);
  while (!scanner->loop_done.load()) std::this_thread::yield();
  scanner.reset();  // joins the capture thread; the two deliveries are still queued
  Dispatcher::Instance().RunQueued(50);
  EXPECT_TRUE(received.images.empty());
  EXPECT_TRUE(received.events.empty());
}

TEST(ScannerObjectTest, WaitForImageCapturesOneImageWithoutCallingClients) {
  auto scanner = MakeScanner();
  Received received;
  scanner->Advise(&received, Received::OnImage, Received::OnEvent, nullptr);
  scanner->loop = [](ScriptedScanner& s) {
    s.Raise(kEventFingerPlaced);
    s.Deliver(5, 4, 3);
    if (s.Continue()) s.Deliver(50, 4, 3);  // one-shot: the first image stopped the capture
  };
  std::vector<uint8_t> buffer(64, 0xEE);
  int32_t width = 0, height = 0;
  ASSERT_EQ(scanner->WaitForImage(10000, &width, &height, buffer.data(), 64), kOk);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[12], 0xEE);  // nothing written past the image
  EXPECT_FALSE(scanner->IsCapturing());
  Dispatcher::Instance().RunQueued(20);
  EXPECT_TRUE(received.images.empty());
  EXPECT_TRUE(received.events.empty());

  EXPECT_EQ(scanner->WaitForImage(10000, &width, &height, nullptr, 64), kInvalidArgument);
}

TEST(ScannerObjectTest, WaitForImageTimesOutAndTheThreadEndsOnItsOwn) {
  auto scanner = MakeScanner();
  std::vector<uint8_t> buffer(64);
  int32_t width = 0, height = 0;
  EXPECT_EQ(scanner->WaitForImage(30, &width, &height, buffer.data(), 64), kWaitTimedOut);
  EXPECT_TRUE(WaitFor([&] { return !scanner->IsCapturing(); }));
}

// A polling reader's frames, reported straight from the test (no capture thread).
class ReportingScanner : public CsslImpl {
 public:
  explicit ReportingScanner(const PresenceRules& rules) : CsslImpl(rules) {}
  std::string GetId() const override { return "Reporting"; }
  FrameUse Report(int32_t reading) { return ReportFrame(reading); }
  void Taken() { ReportImageTaken(); }

 protected:
  HResult Acquire() override { return kOk; }
  HResult Release() override { return kOk; }
  HResult CaptureLoop() override { return kOk; }
};

// Trace lines and events in the order they happened.
std::vector<std::string> g_told;
void OnTold(void*, int32_t code) {
  g_told.push_back("e" + std::to_string(code));
}
void OnTrace(const char* line, void*) {
  g_told.push_back(line);
}

TEST(ScannerObjectTest, ReportedFramesRaiseTheirEventsWithTheReadersTracesAround) {
  PresenceRules rules;
  rules.armed = ArmedEvent::kAfterPlaced;
  rules.placed_trace = "placed\n";
  rules.removed_trace = "removed\n";
  auto scanner = std::make_shared<CFPScanner<ReportingScanner>>(rules);
  scanner->SetDirectDelivery(1);
  scanner->Advise(&g_told, nullptr, OnTold, nullptr);
  SetTraceSink(OnTrace, nullptr);
  g_told.clear();
  EXPECT_EQ(scanner->Report(kFingerSeen), FrameUse::kTakeImage);
  scanner->Taken();
  EXPECT_EQ(scanner->Report(kFingerSeen), FrameUse::kNoImage);  // one image per touch
  scanner->SetSinglePerTouch(0);
  EXPECT_EQ(scanner->Report(kFingerSeen), FrameUse::kTakeImage);  // the object's flag counts
  EXPECT_EQ(scanner->Report(kNoFingerSeen), FrameUse::kNoFinger);
  SetTraceSink(nullptr, nullptr);
  const std::vector<std::string> expected = {"placed\n", "e3", "e1", "e1", "e1", "e4", "removed\n"};
  EXPECT_EQ(g_told, expected);
}

}  // namespace
}  // namespace dactyra::scanners
