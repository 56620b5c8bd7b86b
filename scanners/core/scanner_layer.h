// The scanner layer: the registered modules, the monitor and the open scanner objects,
// addressed by handles (the objects' addresses, checked against the open list; handle
// null is the default scanner, the first attached one).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scanners/core/scanner_module.h"
#include "scanners/core/scanner_monitor.h"

namespace dactyra::scanners {

using ScannerHandle = CsslImpl*;

class ScannerLayer {
 public:
  // Starts every module that can start, then the monitor, whose first enumeration is
  // complete when the constructor returns.
  ScannerLayer();
  ScannerLayer(const ScannerLayer&) = delete;
  ScannerLayer& operator=(const ScannerLayer&) = delete;
  // Stops the monitor, destroys the open objects and stops the modules.
  ~ScannerLayer();

  HResult GetScannerCount(int32_t& count) const;
  HResult GetScannerIds(std::vector<std::string>& ids) const;
  // An empty id opens the first attached scanner. One object per scanner: opening an id
  // that is open already gives the same handle.
  HResult OpenScanner(const std::string& id, ScannerHandle& handle);
  // Stops capturing, ends the capture thread and destroys the object.
  HResult ReleaseHandle(ScannerHandle handle);

  HResult StartCapturing(ScannerHandle handle);
  HResult StopCapturing(ScannerHandle handle);
  HResult SetSinglePerTouch(ScannerHandle handle, int32_t flag);
  HResult Advise(ScannerHandle handle, void* cookie, ImageCallback image, EventCallback event,
                 ErrorCallback error);
  void SetMonitorHandler(ScannerMonitor::ChangeHandler handler);

  size_t ModuleCount() const { return modules_.size(); }

 private:
  // Null for an unknown handle; handle null resolves the default scanner.
  std::shared_ptr<CsslImpl> Resolve(ScannerHandle handle);

  std::vector<std::unique_ptr<CScannerModule>> modules_;
  std::unique_ptr<ScannerMonitor> monitor_;
  std::vector<std::shared_ptr<CsslImpl>> open_;
  ScannerHandle default_handle_ = nullptr;
};

}  // namespace dactyra::scanners
