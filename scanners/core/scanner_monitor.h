// The monitor keeps the list of attached scanners. It enumerates every module once when it
// starts, so the list is complete at once, then polls on a thread of its own every second
// and reports the scanners that came and went, on the application's thread. A device that
// disappears and comes back between two polls is no change. Modules that report changes
// themselves are not polled; they post through the monitor's sink.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanners/core/scanner_module.h"

namespace dactyra::scanners {

class ScannerMonitor : public IMonitorSink {
 public:
  static constexpr int32_t kCapacity = 256;
  static constexpr int32_t kPollIntervalMs = 1000;

  // Runs on the application's thread with a kScannerAdded / kScannerRemoved change.
  using ChangeHandler = std::function<void(int32_t change, const std::string& id)>;

  // The modules must outlive the monitor.
  explicit ScannerMonitor(std::vector<CScannerModule*> modules);
  ScannerMonitor(const ScannerMonitor&) = delete;
  ScannerMonitor& operator=(const ScannerMonitor&) = delete;
  ~ScannerMonitor() override;

  void Start();
  // Ends the polling thread; changes not yet handled are dropped.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  std::vector<std::string> Ids() const;
  // Null for none.
  void SetChangeHandler(ChangeHandler handler);

  // Posts a change to the application's thread.
  void PostChange(int32_t change, const std::string& id) override;

 private:
  struct Entry {
    std::string id;
    bool polled;
  };
  // Hands changes to the application's thread; closed when the monitor stops, so that
  // changes still queued there find no handler.
  struct Channel {
    std::mutex mutex;
    ChangeHandler handler;
    bool open = true;
  };

  static bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b);
  std::vector<Entry> Enumerate() const;
  void Poll();
  bool WaitForStop();

  std::vector<CScannerModule*> modules_;
  mutable std::mutex mutex_;  // the list; also held while enumerating
  std::vector<Entry> entries_;
  std::condition_variable stop_changed_;
  bool stop_ = false;
  std::shared_ptr<Channel> channel_;
  std::thread thread_;
};

// Whole ids compared without regard to the case of ASCII letters.
bool SameScannerId(const std::string& a, const std::string& b);

}  // namespace dactyra::scanners
