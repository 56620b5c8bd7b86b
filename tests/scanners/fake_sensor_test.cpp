// The fake sensor: sensors come and go on the plug-and-play steps' time line (steps that
// change nothing, a second arrival or removing an absent sensor, are silent), and an awaited
// file lets the capture steps go on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <condition_variable>
#include <mutex>

#include "scanners/standins/fake_sensor.h"
#include "tests/scanners/scanner_folder.h"

namespace dactyra::scanners::testing {
namespace {

using Changes = std::vector<std::pair<std::string, bool>>;  // sensor names, added or not

// What a fake sensor's plug-and-play steps report to its listener.
class ChangeLog {
 public:
  std::function<void(const standins::Device&, bool)> Listener() {
    return [this](const standins::Device& device, bool added) {
      std::lock_guard<std::mutex> lock(mutex_);
      changes_.emplace_back(device.name, added);
      changed_.notify_all();
    };
  }
  // The changes once there are at least count of them, or those there are after 10 s.
  Changes WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return changes_.size() >= count; });
    return changes_;
  }
  Changes Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Changes changes_;
};

// A fake sensor playing a script of plug-and-play steps, its changes logged.
class FakeSensorPlugAndPlayTest : public ::testing::Test {
 protected:
  bool Load(const std::string& script) {
    folder_.WriteText("sensor.script", script);
    sensor_.SetHotplugListener(log_.Listener());
    return sensor_.LoadFile(folder_.Path() + "/sensor.script");
  }

  ScannerFolder folder_;
  ChangeLog log_;  // before the sensor, which stops its thread when it goes
  standins::FakeSensor sensor_;
};

TEST_F(FakeSensorPlugAndPlayTest, PlugAndPlayStepsChangeTheAttachedSensors) {
  ASSERT_TRUE(
      Load("device Sensor-A 64 80\n"
           "hotplug\n"
           "wait 20\n"
           "unplug Sensor-A\n"
           "unplug Sensor-C    # not attached: nothing happens\n"
           "plug Sensor-B 32 40\n"
           "plug Sensor-B 32 40\n"
           "capture\n"
           "status 2\n"));
  log_.WaitFor(2);
  sensor_.StopHotplug();  // every step has played once the changes are in, or stops here
  EXPECT_EQ(log_.Seen(), (Changes{{"Sensor-A", false}, {"Sensor-B", true}}));
  const std::vector<standins::Device> attached = sensor_.Devices();
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].name, "Sensor-B");
  EXPECT_EQ(attached[0].width, 32);
}

// Sensors held back for a count arrive one per count of the library, in script order, stay
// attached and are noticed on the plug-and-play thread; one attached already does not arrive
// again, and one that no count takes does not keep the play from stopping.
TEST_F(FakeSensorPlugAndPlayTest, SensorsHeldBackForACountArriveOnePerCount) {
  ASSERT_TRUE(
      Load("device Sensor-A 64 80\n"
           "hotplug\n"
           "plug-at-count Sensor-A 64 80   # attached: nothing\n"
           "plug-at-count Sensor-B 32 40\n"
           "plug-at-count Sensor-C 16 20\n"
           "plug-at-count Sensor-D 8 8     # never counted\n"));
  std::vector<std::string> arrivals;
  for (int i = 0; i < 2000 && arrivals.size() < 2; ++i) {
    if (const std::optional<standins::Device> device = sensor_.ArriveAtCount()) {
      arrivals.push_back(device->name);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(arrivals, (std::vector<std::string>{"Sensor-B", "Sensor-C"}));
  EXPECT_EQ(log_.WaitFor(2), (Changes{{"Sensor-B", true}, {"Sensor-C", true}}));
  EXPECT_EQ(sensor_.Devices().size(), 3u);
  sensor_.StopHotplug();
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
