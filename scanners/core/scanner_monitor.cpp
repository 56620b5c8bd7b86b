#include "scanners/core/scanner_monitor.h"

#include <chrono>

#include "scanners/core/dispatcher.h"

namespace dactyra::scanners {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsPolled(const std::vector<std::string>& ids, const std::string& id) {
  for (const std::string& other : ids) {
    if (SameScannerId(other, id)) return true;
  }
  return false;
}

}  // namespace

bool ScannerMonitor::SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameScannerId(a[i].id, b[i].id) || a[i].polled != b[i].polled) return false;
  }
  return true;
}

bool SameScannerId(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

ScannerMonitor::ScannerMonitor(std::vector<CScannerModule*> modules)
    : modules_(std::move(modules)), channel_(std::make_shared<Channel>()) {}

ScannerMonitor::~ScannerMonitor() {
  Stop();
}

void ScannerMonitor::Start() {
  if (Running()) return;
  {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->open = true;
  }
  for (CScannerModule* module : modules_) module->SetMonitorSink(this);
  std::vector<Entry> first = Enumerate();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_ = std::move(first);
    stop_ = false;
  }
  thread_ = std::thread([this] { Poll(); });
}

void ScannerMonitor::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stop_changed_.notify_all();
  for (CScannerModule* module : modules_) module->SetMonitorSink(nullptr);
  {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->open = false;
  }
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> ScannerMonitor::Ids() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> ids;
  for (const Entry& entry : entries_) ids.push_back(entry.id);
  return ids;
}

void ScannerMonitor::SetChangeHandler(ChangeHandler handler) {
  std::lock_guard<std::mutex> lock(channel_->mutex);
  channel_->handler = std::move(handler);
}

void ScannerMonitor::PostChange(int32_t change, const std::string& id) {
  std::shared_ptr<Channel> channel = channel_;
  Dispatcher::Instance().Post([channel, change, id] {
    ChangeHandler handler;
    {
      std::lock_guard<std::mutex> lock(channel->mutex);
      if (!channel->open) return;
      handler = channel->handler;
    }
    if (handler) handler(change, id);
  });
}

std::vector<ScannerMonitor::Entry> ScannerMonitor::Enumerate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Entry> entries;
  for (CScannerModule* module : modules_) {
    const int32_t remaining = kCapacity - static_cast<int32_t>(entries.size());
    if (remaining <= 0) break;
    std::vector<std::string> ids;
    if (Failed(module->Enumerate(remaining, ids))) continue;
    for (std::string& id : ids) entries.push_back({std::move(id), !module->ReportsChanges()});
  }
  return entries;
}

bool ScannerMonitor::WaitForStop() {
  std::unique_lock<std::mutex> lock(mutex_);
  return stop_changed_.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs),
                                [&] { return stop_; });
}

void ScannerMonitor::Poll() {
  while (!WaitForStop()) {
    std::vector<Entry> fresh = Enumerate();
    std::vector<std::string> old_polled, new_polled;
    {
      std::lock_guard<std::mutex> lock(mutex_);  // only this thread changes the list
      for (const Entry& entry : entries_) {
        if (entry.polled) old_polled.push_back(entry.id);
      }
    }
    for (const Entry& entry : fresh) {
      if (entry.polled) new_polled.push_back(entry.id);
    }
    std::vector<std::string> removed, added;
    for (const std::string& id : old_polled) {
      if (!ContainsPolled(new_polled, id)) removed.push_back(id);
    }
    for (const std::string& id : new_polled) {
      if (!ContainsPolled(old_polled, id)) added.push_back(id);
    }
    for (const std::string& id : removed) PostChange(kScannerRemoved, id);
    {
      // Also devices of modules that report their own changes come and go in the list.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!SameEntries(entries_, fresh)) entries_ = std::move(fresh);
    }
    for (const std::string& id : added) PostChange(kScannerAdded, id);
  }
}

}  // namespace dactyra::scanners
