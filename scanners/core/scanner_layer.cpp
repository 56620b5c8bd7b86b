#include "scanners/core/scanner_layer.h"

#include "scanners/core/trace.h"

namespace dactyra::scanners {
namespace {

std::vector<CScannerModule*> Pointers(const std::vector<std::unique_ptr<CScannerModule>>& modules) {
  std::vector<CScannerModule*> pointers;
  for (const auto& module : modules) pointers.push_back(module.get());
  return pointers;
}

}  // namespace

ScannerLayer::ScannerLayer() : modules_(StartModules()) {
  monitor_ = std::make_unique<ScannerMonitor>(Pointers(modules_));
  monitor_->Start();
}

ScannerLayer::~ScannerLayer() {
  monitor_->Stop();
  while (!open_.empty()) ReleaseHandle(open_.back().get());
  monitor_.reset();
  for (auto& module : modules_) module->Term();
}

HResult ScannerLayer::GetScannerCount(int32_t& count) const {
  count = static_cast<int32_t>(monitor_->Ids().size());
  return kOk;
}

HResult ScannerLayer::GetScannerIds(std::vector<std::string>& ids) const {
  ids = monitor_->Ids();
  return kOk;
}

HResult ScannerLayer::OpenScanner(const std::string& requested, ScannerHandle& handle) {
  handle = nullptr;
  const std::vector<std::string> attached = monitor_->Ids();
  std::string id = requested;
  if (id.empty()) {
    if (attached.empty()) return kNoScanner;
    id = attached.front();
  }
  bool listed = false;
  for (const std::string& other : attached) listed = listed || SameScannerId(other, id);
  if (!listed) return kUnknownScannerId;
  for (const auto& object : open_) {
    if (SameScannerId(object->GetId(), id)) {
      handle = object.get();
      return kOk;
    }
  }
  for (const auto& module : modules_) {
    if (Failed(module->OwnsId(id))) continue;
    std::shared_ptr<CsslImpl> object;
    const HResult created = module->Create(object);
    if (Failed(created)) return created;
    const HResult opened = object->Open(id);
    if (Failed(opened)) return opened;
    open_.push_back(object);
    handle = object.get();
    return kOk;
  }
  return kUnexpected;
}

HResult ScannerLayer::ReleaseHandle(ScannerHandle handle) {
  if (handle == nullptr) return kOk;
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->get() != handle) continue;
    Trace("-----> ReleaseHandle(HANDLE hScanner(0x%llX)\n",
          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    std::shared_ptr<CsslImpl> object = *it;
    object->StopCapturing();
    object->EndCaptureThread();
    open_.erase(it);
    if (default_handle_ == handle) default_handle_ = nullptr;
    return kOk;  // a delivery running now keeps the object until it returns
  }
  return kInvalidHandle;
}

std::shared_ptr<CsslImpl> ScannerLayer::Resolve(ScannerHandle handle) {
  if (handle == nullptr) {
    if (default_handle_ == nullptr && Failed(OpenScanner("", default_handle_))) return nullptr;
    handle = default_handle_;
  }
  for (const auto& object : open_) {
    if (object.get() == handle) return object;
  }
  return nullptr;
}

HResult ScannerLayer::StartCapturing(ScannerHandle handle) {
  std::shared_ptr<CsslImpl> object = Resolve(handle);
  return object == nullptr ? kInvalidHandle : object->StartCapturing();
}

HResult ScannerLayer::StopCapturing(ScannerHandle handle) {
  std::shared_ptr<CsslImpl> object = Resolve(handle);
  return object == nullptr ? kInvalidHandle : object->StopCapturing();
}

HResult ScannerLayer::SetSinglePerTouch(ScannerHandle handle, int32_t flag) {
  std::shared_ptr<CsslImpl> object = Resolve(handle);
  return object == nullptr ? kInvalidHandle : object->SetSinglePerTouch(flag);
}

HResult ScannerLayer::Advise(ScannerHandle handle, void* cookie, ImageCallback image,
                             EventCallback event, ErrorCallback error) {
  std::shared_ptr<CsslImpl> object = Resolve(handle);
  return object == nullptr ? kInvalidHandle : object->Advise(cookie, image, event, error);
}

void ScannerLayer::SetMonitorHandler(ScannerMonitor::ChangeHandler handler) {
  monitor_->SetChangeHandler(std::move(handler));
}

}  // namespace dactyra::scanners
