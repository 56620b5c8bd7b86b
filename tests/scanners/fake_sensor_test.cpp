// The fake sensor: sensors come and go on the plug-and-play steps' time line (steps that
// change nothing, a second arrival or removing an absent sensor, are silent), and an awaited
// file lets the capture steps go on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <condition_variable>
#include <mutex>

#include "scanners/standins/fake_sensor.h"
#include "tests/scanners/scanner_folder.h"

namespace dactyra::scanners::testing {
namespace {

TEST(FakeSensorTest, PlugAndPlayStepsChangeTheAttachedSensors) {
  ScannerFolder folder;
  folder.WriteText("sensor.script",
                   "device Sensor-A 64 80\n"
                   "hotplug\n"
                   "wait 20\n"
                   "unplug Sensor-A\n"
                   "unplug Sensor-C    # not attached: nothing happens\n"
                   "plug Sensor-B 32 40\n"
                   "plug Sensor-B 32 40\n"
                   "capture\n"
                   "status 2\n");
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, bool>> changes;
  standins::FakeSensor sensor;
  sensor.SetHotplugListener([&](const standins::Device& device, bool added) {
    std::lock_guard<std::mutex> lock(mutex);
    changes.emplace_back(device.name, added);
    changed.notify_all();
  });
  ASSERT_TRUE(sensor.LoadFile(folder.Path() + "/sensor.script"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return changes.size() >= 2; }));
  }
  sensor.StopHotplug();  // every step has played once the changes are in, or stops here
  EXPECT_EQ(changes,
            (std::vector<std::pair<std::string, bool>>{{"Sensor-A", false}, {"Sensor-B", true}}));
  const std::vector<standins::Device> attached = sensor.Devices();
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].name, "Sensor-B");
  EXPECT_EQ(attached[0].width, 32);
}

TEST(FakeSensorTest, WithoutAReadableScriptThereIsNoSensor) {
  ScannerFolder folder;
  folder.WriteText("broken.script", "device Sensor-A 64\n");
  standins::FakeSensor sensor;
  EXPECT_FALSE(sensor.LoadFile(folder.Path() + "/broken.script"));
  EXPECT_FALSE(sensor.LoadFile(folder.Path() + "/missing.script"));
  EXPECT_TRUE(sensor.Devices().empty());
}

TEST(FakeSensorTest, AwaitedFileLetsThePlayGoOnAndIsTakenAway) {
  ScannerFolder folder;
  folder.WriteText("sensor.script", "device Sensor-A 64 80\ncapture\nawait touch\nstatus 7\n");
  standins::FakeSensor sensor;
  ASSERT_TRUE(sensor.LoadFile(folder.Path() + "/sensor.script"));
  std::atomic<int> statuses{0};
  sensor.Play([&](const standins::Step& step) {
    if (step.kind == standins::Step::kStatus) ++statuses;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(statuses.load(), 0);
  folder.WriteText("touch", "");
  for (int i = 0; i < 500 && statuses.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(statuses.load(), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/touch"));
  sensor.Stop();
}

TEST(FakeSensorTest, StopEndsAnAwaitThatNeverComes) {
  ScannerFolder folder;
  folder.WriteText("sensor.script", "device Sensor-A 64 80\ncapture\nawait never\nstatus 7\n");
  standins::FakeSensor sensor;
  ASSERT_TRUE(sensor.LoadFile(folder.Path() + "/sensor.script"));
  bool stepped = false;
  sensor.Play([&](const standins::Step&) { stepped = true; });
  sensor.Stop();
  EXPECT_FALSE(stepped);
}

}  // namespace
}  // namespace dactyra::scanners::testing
