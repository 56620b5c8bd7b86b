// Plug-and-play through the flat interface: the application's monitor callback hears of a
// scanner that arrives (1) and one that leaves (2), on its own thread, until it clears the
// monitor.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "dactyra/sensiq.h"
#include "scanners/core/scanner_module.h"
#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/sensiq_session.h"

namespace dactyra::scanners::testing {
namespace {

// A module whose one device the test plugs and unplugs.
class SwitchModule : public CScannerModule {
 public:
  static std::atomic<bool> attached;
  std::string Name() const override { return "Switch"; }
  HResult Init() override { return kOk; }
  HResult Term() override { return kOk; }
  HResult Create(std::shared_ptr<CsslImpl>&) override { return kFail; }
  HResult CountDevices(int32_t& count) override {
    count = attached.load() ? 1 : 0;
    return kOk;
  }
};
std::atomic<bool> SwitchModule::attached{false};

std::unique_ptr<CScannerModule> MakeSwitchModule() {
  return std::make_unique<SwitchModule>();
}

// A module whose device takes the id that stands for images from files.
class FileModule : public SwitchModule {
 public:
  std::string Name() const override { return "File"; }
};

std::unique_ptr<CScannerModule> MakeFileModule() {
  return std::make_unique<FileModule>();
}

struct MonitorLog {
  std::vector<std::pair<std::string, int32_t>> changes;
  std::thread::id thread = std::this_thread::get_id();
  bool other_thread = false;

  static void OnChange(const char* id, int32_t code, void* context) {
    auto* log = static_cast<MonitorLog*>(context);
    log->other_thread |= std::this_thread::get_id() != log->thread;
    log->changes.emplace_back(id, code);
  }
};

TEST(SensiqMonitorTest, ArrivalAndRemovalReachTheMonitorCallback) {
  ScannerFolder folder;  // no vendor library: only the test's module
  folder.Use();
  SwitchModule::attached = false;
  SetExtraModuleFactory(MakeSwitchModule);
  ASSERT_EQ(SensiqInitialize(), 0);
  MonitorLog log;
  ASSERT_EQ(SensiqSetMonitor(MonitorLog::OnChange, &log), 0);
  EXPECT_EQ(SensiqGetScannerCount(), 0);

  SwitchModule::attached = true;
  EXPECT_TRUE(PumpUntil([&] { return log.changes.size() == 1; }));
  EXPECT_EQ(SensiqGetScannerCount(), 1);
  SwitchModule::attached = false;
  EXPECT_TRUE(PumpUntil([&] { return log.changes.size() == 2; }));
  EXPECT_EQ(log.changes,
            (std::vector<std::pair<std::string, int32_t>>{{"Switch", SENSIQ_SCANNER_PLUGGED},
                                                          {"Switch", SENSIQ_SCANNER_UNPLUGGED}}));
  EXPECT_FALSE(log.other_thread);

  ASSERT_EQ(SensiqClearMonitor(), 0);
  SwitchModule::attached = true;
  PumpFor(std::chrono::milliseconds(2500));  // two polls
  EXPECT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(SensiqFinalize(), 0);
  SetExtraModuleFactory(nullptr);
}

TEST(SensiqMonitorTest, TheIdFileIsNeverListed) {
  ScannerFolder folder;
  folder.Use();
  SwitchModule::attached = true;
  SetExtraModuleFactory(MakeFileModule);
  ASSERT_EQ(SensiqInitialize(), 0);
  EXPECT_EQ(SensiqGetScannerCount(), 0);
  char id[16];
  EXPECT_EQ(SensiqGetScannerId(0, id, sizeof id), SENSIQ_E_INVALID_ARGUMENT);
  EXPECT_EQ(SensiqFinalize(), 0);
  SetExtraModuleFactory(nullptr);
}

}  // namespace
}  // namespace dactyra::scanners::testing
