#include "scanners/wrapper/sensiq_wrapper.h"

#include <cstdio>

#include "base/exception.h"
#include "dactyra/sensiq.h"

namespace dactyra {
namespace {

const char* const kWrongType = "Sensiq parameter is of wrong type";

}  // namespace

std::string SensiqErrorText(int32_t code) {
  switch (code) {
    case SENSIQ_E_FAILED:
      return "Failed";
    case SENSIQ_E_OUT_OF_MEMORY:
      return "Out of memory";
    case SENSIQ_E_NOT_INITIALIZED:
      return "Not initialized";
    case SENSIQ_E_ARGUMENT_NULL:
      return "Argument null";
    case SENSIQ_E_INVALID_ARGUMENT:
      return "Invalid argument";
    case SENSIQ_E_INVALID_PARAMETER:
      return "Invalid parameter";
    case SENSIQ_E_READ_ONLY:
      return "Parameter is read only";
    case SENSIQ_E_NOT_CAPTURING:
      return "Not capturing";
    case SENSIQ_E_ALREADY_CAPTURING:
      return "Already capturing";
    default:
      return code < 0 ? std::to_string(code) : std::string();
  }
}

std::string SensiqResultText(int32_t code) {
  if (code < 0) return SensiqErrorText(code);
  if (code == 0) return "OK";
  return "OK (" + std::to_string(code) + ")";
}

void SensiqCheck(int32_t code) {
  if (code >= 0) return;
  throw CException("Sensiq error:\n\tCode = " + std::to_string(code) +
                   "\n\tDescription = " + SensiqErrorText(code));
}

std::string SensiqScannerId(int32_t index) {
  const int32_t size = SensiqGetScannerId(index, nullptr, 0);
  if (size < 0) throw CException("Can not retrieve scanner id");
  std::string id(static_cast<size_t>(size), '\0');
  const int32_t copied = SensiqGetScannerId(index, id.data(), size);
  if (copied < 0 || copied > size) throw CException("Can not retrieve scanner id");
  id.resize(static_cast<size_t>(copied));
  return id;
}

uint32_t SensiqGetIntParameter(intptr_t handle, int32_t id) {
  const int32_t type = SensiqGetParameter(handle, SENSIQ_PARAM_TYPE,
                                          reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  SensiqCheck(type);
  if (type != SENSIQ_TYPE_UINT32) throw CException(kWrongType);
  uint32_t value = 0;
  SensiqCheck(SensiqGetParameter(handle, id, &value));
  return value;
}

std::string SensiqGetTextParameter(intptr_t handle, int32_t id) {
  const int32_t type = SensiqGetParameter(handle, SENSIQ_PARAM_TYPE,
                                          reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  SensiqCheck(type);
  if (type != SENSIQ_TYPE_TEXT) throw CException(kWrongType);
  const int32_t length = SensiqGetParameter(handle, id, nullptr);
  SensiqCheck(length);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SensiqCheck(SensiqGetParameter(handle, id, text.data()));
  text.resize(text.find('\0'));
  return text;
}

std::string SensiqName(intptr_t handle) {
  return SensiqGetTextParameter(handle, SENSIQ_PARAM_NAME);
}
uint32_t SensiqVersionHigh(intptr_t handle) {
  return SensiqGetIntParameter(handle, SENSIQ_PARAM_VERSION);
}
uint32_t SensiqVersionLow(intptr_t handle) {
  return SensiqGetIntParameter(handle, SENSIQ_PARAM_VERSION_BUILD);
}
std::string SensiqNotice(intptr_t handle) {
  return SensiqGetTextParameter(handle, SENSIQ_PARAM_NOTICE);
}
std::string SensiqLockFolderProblem() {
  return SensiqGetTextParameter(0, SENSIQ_PARAM_LOCK_FOLDER_PROBLEM);
}

void SensiqListScanners(std::vector<std::string>& list) {
  list.clear();
  const int32_t count = SensiqGetScannerCount();
  for (int32_t index = 0; index < count; ++index) {
    try {
      list.push_back(SensiqScannerId(index));
    } catch (const CException&) {
      // A scanner whose id cannot be read is left out.
    }
  }
}

std::string MonitorEventText(int32_t code, const std::string& id) {
  std::string text;
  switch (code) {
    case SENSIQ_SCANNER_PLUGGED:
      text = "Plugged";
      break;
    case SENSIQ_SCANNER_UNPLUGGED:
      text = "Unplugged";
      break;
    case SENSIQ_SCANNER_ERROR:
      text = "Error";
      break;
    default:
      text = std::to_string(code);
      break;
  }
  if (!id.empty()) text += ": " + id;
  return text;
}

std::string ScannerEventText(int32_t code, const std::string& id) {
  switch (code) {
    case SENSIQ_FINGER_PLACED:
      return id.empty() ? "Finger down" : "Finger placed onto " + id;
    case SENSIQ_FINGER_REMOVED:
      return id.empty() ? "Finger up" : "Finger removed from " + id;
    default:
      return id.empty() ? std::to_string(code) : std::to_string(code) + " on " + id;
  }
}

}  // namespace dactyra
