// The monitor notices scanners that come and go between its polls, on the application's
// thread, and ignores a device that is gone for less than a poll.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "scanners/core/dispatcher.h"
#include "scanners/core/scanner_monitor.h"

namespace dactyra::scanners {
namespace {

// A module whose device list the test sets.
class ListModule : public CScannerModule {
 public:
  std::string Name() const override { return "List"; }
  HResult Init() override { return kOk; }
  HResult Term() override { return kOk; }
  HResult Create(std::shared_ptr<CsslImpl>&) override { return kFail; }
  HResult CountDevices(int32_t& count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    count = static_cast<int32_t>(ids_.size());
    return kOk;
  }
  HResult Enumerate(int32_t capacity, std::vector<std::string>& ids) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++enumerations_;
    enumerated_.notify_all();
    if (capacity < static_cast<int32_t>(ids_.size())) return kInvalidArgument;
    ids.insert(ids.end(), ids_.begin(), ids_.end());
    return kOk;
  }

  void SetIds(std::vector<std::string> ids) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_ = std::move(ids);
  }
  // Goes through the lists one after another with no poll in between: a device that is
  // gone and back within one poll interval, however loaded the machine is.
  void Flap(const std::vector<std::vector<std::string>>& lists) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& ids : lists) ids_ = ids;
  }
  // Waits until the monitor has enumerated count more times.
  void WaitForPolls(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int target = enumerations_ + count;
    enumerated_.wait(lock, [&] { return enumerations_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable enumerated_;
  std::vector<std::string> ids_;
  int enumerations_ = 0;
};

struct Change {
  int32_t change;
  std::string id;
  bool operator==(const Change& other) const { return change == other.change && id == other.id; }
};

class ScannerMonitorTest : public ::testing::Test {
 protected:
  void StartMonitor(std::vector<std::string> ids) {
    module_.SetIds(std::move(ids));
    monitor_ = std::make_unique<ScannerMonitor>(std::vector<CScannerModule*>{&module_});
    monitor_->SetChangeHandler([this](int32_t change, const std::string& id) {
      changes_.push_back({change, id});
    });
    monitor_->Start();
  }
  void TearDown() override {
    if (monitor_) monitor_->Stop();
  }
  bool PumpUntilChanges(size_t count) {
    for (int i = 0; i < 500 && changes_.size() < count; ++i) {
      Dispatcher::Instance().RunQueued(20);
    }
    return changes_.size() >= count;
  }

  ListModule module_;
  std::unique_ptr<ScannerMonitor> monitor_;
  std::vector<Change> changes_;
};

TEST_F(ScannerMonitorTest, ListIsCompleteAtStartAndFollowsArrivalsAndRemovals) {
  StartMonitor({"List-A"});
  EXPECT_EQ(monitor_->Ids(), std::vector<std::string>{"List-A"});

  module_.SetIds({"List-A", "List-B"});
  ASSERT_TRUE(PumpUntilChanges(1));
  EXPECT_EQ(changes_[0], (Change{kScannerAdded, "List-B"}));
  EXPECT_EQ(monitor_->Ids(), (std::vector<std::string>{"List-A", "List-B"}));

  module_.SetIds({"List-B"});
  ASSERT_TRUE(PumpUntilChanges(2));
  EXPECT_EQ(changes_[1], (Change{kScannerRemoved, "List-A"}));
  // A removal is posted before the poll replaces the list: the next poll comes after it.
  module_.WaitForPolls(1);
  EXPECT_EQ(monitor_->Ids(), std::vector<std::string>{"List-B"});
}

TEST_F(ScannerMonitorTest, DeviceGoneAndBackBetweenTwoPollsIsNoChange) {
  StartMonitor({"List-A"});
  module_.WaitForPolls(1);
  module_.Flap({{}, {"list-a"}});  // ids compare without regard to case
  module_.WaitForPolls(2);
  Dispatcher::Instance().RunQueued(50);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(ScannerMonitorTest, ChangesQueuedWhenTheMonitorStopsAreDropped) {
  StartMonitor({});
  module_.SetIds({"List-A"});
  module_.WaitForPolls(2);  // the arrival is posted by now
  monitor_->Stop();
  Dispatcher::Instance().RunQueued(50);
  EXPECT_TRUE(changes_.empty());
}

}  // namespace
}  // namespace dactyra::scanners
