// The flat interface: reference-counted start and stop, library parameters, the scanner
// list, the plug-and-play callback and one capture per scanner id. It keeps no lock: the
// application uses it from one thread, on which its callbacks run too.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dactyra/sensiq.h"
#include "scanners/core/dispatcher.h"
#include "scanners/core/runtime_lock.h"
#include "scanners/core/scanner_layer.h"
#include "scanners/core/trace.h"

namespace dactyra::scanners {
namespace {

constexpr const char* kLibraryName = "Sensiq";
constexpr const char* kNotice = "Sensiq scanner manager (c) DactyraDemo, 2026";
constexpr uint32_t kVersionHigh = 0x00000009;  // 0.9
constexpr uint32_t kVersionLow = 0x00040000;   // 4.0
constexpr const char* kReservedId = "File";
constexpr int32_t kResolution = 500;

struct CaptureRecord {
  std::string id;
  ScannerHandle scanner = nullptr;
  SensiqImageCallback image = nullptr;
  SensiqEventCallback event = nullptr;
  void* context = nullptr;
};

struct Library {
  int32_t count = 0;
  std::unique_ptr<ScannerLayer> layer;
  std::vector<std::unique_ptr<CaptureRecord>> captures;
  SensiqMonitorCallback monitor_callback = nullptr;
  void* monitor_context = nullptr;
  bool monitor_registered = false;
};

Library& State() {
  static Library library;
  return library;
}

// The record may be freed by its own callback (a stop from inside it): the id handed out
// is a copy that lives through the call.
void ImageRelay(void* cookie, int32_t width, int32_t height, const uint8_t* pixels) {
  const auto* record = static_cast<const CaptureRecord*>(cookie);
  if (record->image == nullptr) return;
  const std::string id = record->id;
  record->image(id.c_str(), width, height, pixels, kResolution, record->context);
}

void EventRelay(void* cookie, int32_t code) {
  const auto* record = static_cast<const CaptureRecord*>(cookie);
  int32_t finger;
  if (code == kEventFingerPlaced) {
    finger = SENSIQ_FINGER_PLACED;
  } else if (code == kEventFingerRemoved) {
    finger = SENSIQ_FINGER_REMOVED;
  } else {
    return;
  }
  if (record->event == nullptr) return;
  const std::string id = record->id;
  record->event(id.c_str(), finger, record->context);
}

void MonitorRelay(int32_t change, const std::string& id) {
  Library& library = State();
  if (!library.monitor_registered || library.monitor_callback == nullptr) return;
  const int32_t code = change == kScannerAdded ? SENSIQ_SCANNER_PLUGGED : SENSIQ_SCANNER_UNPLUGGED;
  library.monitor_callback(id.c_str(), code, library.monitor_context);
}

// Un-advises, stops and releases the scanner and frees the record. A scanner that
// another capture uses too (ids that differ only in case name one object) stays.
void EndCapture(Library& library, std::unique_ptr<CaptureRecord> record) {
  library.layer->Advise(record->scanner, record.get(), nullptr, nullptr, nullptr);
  for (const auto& other : library.captures) {
    if (other != nullptr && other->scanner == record->scanner) return;
  }
  library.layer->StopCapturing(record->scanner);
  library.layer->ReleaseHandle(record->scanner);
}

void StopAllCaptures(Library& library) {
  std::vector<std::unique_ptr<CaptureRecord>> captures;
  captures.swap(library.captures);
  for (auto& record : captures) EndCapture(library, std::move(record));
}

bool Started() {
  return State().count > 0;
}

std::vector<std::string> ListedIds() {
  std::vector<std::string> ids;
  State().layer->GetScannerIds(ids);
  std::vector<std::string> listed;
  for (std::string& id : ids) {
    if (id != kReservedId) listed.push_back(std::move(id));
  }
  return listed;
}

int32_t TextParameter(const char* text, void* value) {
  if (value == nullptr) return static_cast<int32_t>(std::strlen(text));
  std::memcpy(value, text, std::strlen(text) + 1);
  return 0;
}

int32_t Uint32Parameter(uint32_t number, void* value) {
  if (value == nullptr) return SENSIQ_E_ARGUMENT_NULL;
  std::memcpy(value, &number, sizeof number);
  return 0;
}

int32_t ParameterType(intptr_t id) {
  switch (id) {
    case SENSIQ_PARAM_TYPE:
      return SENSIQ_TYPE_QUERY;
    case SENSIQ_PARAM_NAME:
    case SENSIQ_PARAM_NOTICE:
    case SENSIQ_PARAM_LOCK_FOLDER_PROBLEM:
      return SENSIQ_TYPE_TEXT;
    case SENSIQ_PARAM_VERSION:
    case SENSIQ_PARAM_VERSION_BUILD:
      return SENSIQ_TYPE_UINT32;
    default:
      return SENSIQ_E_INVALID_ARGUMENT;
  }
}

}  // namespace
}  // namespace dactyra::scanners

using namespace dactyra::scanners;

extern "C" {

SENSIQ_API int32_t SensiqInitialize(void) {
  Library& library = State();
  if (library.count > 0) return library.count++;
  try {
    library.layer = std::make_unique<ScannerLayer>();
  } catch (...) {
    library.layer.reset();
    return SENSIQ_E_FAILED;
  }
  library.layer->SetMonitorHandler(MonitorRelay);
  library.count = 1;
  return 0;
}

SENSIQ_API int32_t SensiqFinalize(void) {
  Library& library = State();
  if (library.count <= 0) return SENSIQ_E_NOT_INITIALIZED;
  if (--library.count > 0) return library.count;
  StopAllCaptures(library);
  library.monitor_registered = false;
  library.monitor_callback = nullptr;
  library.monitor_context = nullptr;
  library.layer->SetMonitorHandler(nullptr);
  library.layer.reset();
  Dispatcher::Instance().DiscardQueued();
  Dispatcher::Instance().SetPostFunction(nullptr, nullptr);
  return 0;
}

SENSIQ_API int32_t SensiqGetParameter(intptr_t handle, int32_t id, void* value) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  if (handle != 0) return SENSIQ_E_INVALID_ARGUMENT;
  switch (id) {
    case SENSIQ_PARAM_TYPE:
      return ParameterType(reinterpret_cast<intptr_t>(value));
    case SENSIQ_PARAM_NAME:
      return TextParameter(kLibraryName, value);
    case SENSIQ_PARAM_VERSION:
      return Uint32Parameter(kVersionHigh, value);
    case SENSIQ_PARAM_VERSION_BUILD:
      return Uint32Parameter(kVersionLow, value);
    case SENSIQ_PARAM_NOTICE:
      return TextParameter(kNotice, value);
    case SENSIQ_PARAM_LOCK_FOLDER_PROBLEM:
      return TextParameter(RuntimeLockFolderProblem().c_str(), value);
    default:
      return SENSIQ_E_INVALID_PARAMETER;
  }
}

SENSIQ_API int32_t SensiqGetScannerCount(void) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  try {
    return static_cast<int32_t>(ListedIds().size());
  } catch (...) {
    return SENSIQ_E_FAILED;
  }
}

SENSIQ_API int32_t SensiqGetScannerId(int32_t index, char* buffer, int32_t size) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  if (index < 0 || (buffer != nullptr && size < 0)) return SENSIQ_E_INVALID_ARGUMENT;
  std::vector<std::string> ids;
  try {
    ids = ListedIds();
  } catch (...) {
    return SENSIQ_E_FAILED;
  }
  if (static_cast<size_t>(index) >= ids.size()) return SENSIQ_E_INVALID_ARGUMENT;
  const std::string& id = ids[static_cast<size_t>(index)];
  const int32_t length = static_cast<int32_t>(id.size());
  if (buffer == nullptr) return length + 1;
  const int32_t copied = length < size ? length : size;
  std::memcpy(buffer, id.data(), static_cast<size_t>(copied));
  if (copied < size) buffer[copied] = '\0';
  return copied;
}

SENSIQ_API int32_t SensiqSetMonitor(SensiqMonitorCallback callback, void* context) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  if (callback == nullptr) return SENSIQ_E_ARGUMENT_NULL;
  Library& library = State();
  library.monitor_callback = callback;
  library.monitor_context = context;
  library.monitor_registered = true;
  return 0;
}

SENSIQ_API int32_t SensiqClearMonitor(void) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  Library& library = State();
  library.monitor_registered = false;
  library.monitor_callback = nullptr;
  library.monitor_context = nullptr;
  return 0;
}

SENSIQ_API int32_t SensiqStartCapturing(const char* id, SensiqImageCallback image_callback,
                                        SensiqEventCallback event_callback, void* context) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  if (id == nullptr) return SENSIQ_E_ARGUMENT_NULL;
  Library& library = State();
  for (const auto& record : library.captures) {
    if (record->id == id) return SENSIQ_E_ALREADY_CAPTURING;
  }
  std::unique_ptr<CaptureRecord> record(new (std::nothrow) CaptureRecord);
  if (record == nullptr) return SENSIQ_E_FAILED;
  record->id = id;
  record->image = image_callback;
  record->event = event_callback;
  record->context = context;
  if (Failed(library.layer->OpenScanner(record->id, record->scanner))) return SENSIQ_E_FAILED;
  // One image per placing of the finger.
  if (Failed(library.layer->SetSinglePerTouch(record->scanner, 1)) ||
      Failed(
          library.layer->Advise(record->scanner, record.get(), ImageRelay, EventRelay, nullptr)) ||
      Failed(library.layer->StartCapturing(record->scanner))) {
    // Nothing of a failed start stays behind: the record is un-advised before it is freed.
    EndCapture(library, std::move(record));
    return SENSIQ_E_FAILED;
  }
  library.captures.push_back(std::move(record));
  return 0;
}

SENSIQ_API int32_t SensiqStopCapturing(const char* id) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  Library& library = State();
  if (id == nullptr) {
    StopAllCaptures(library);
    return 0;
  }
  for (auto it = library.captures.begin(); it != library.captures.end(); ++it) {
    if ((*it)->id != id) continue;
    std::unique_ptr<CaptureRecord> record = std::move(*it);
    library.captures.erase(it);
    EndCapture(library, std::move(record));
    return 0;
  }
  return SENSIQ_E_NOT_CAPTURING;
}

SENSIQ_API int32_t SensiqSetDispatcher(SensiqPostFunction post, void* context) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  Dispatcher::Instance().SetPostFunction(post, context);
  return 0;
}

SENSIQ_API int32_t SensiqDispatch(int32_t timeout_ms) {
  if (!Started()) return SENSIQ_E_NOT_INITIALIZED;
  return Dispatcher::Instance().RunQueued(timeout_ms);
}

SENSIQ_API int32_t SensiqSetTraceSink(SensiqTraceSink sink, void* context) {
  SetTraceSink(sink, context);
  return 0;
}

}  // extern "C"
