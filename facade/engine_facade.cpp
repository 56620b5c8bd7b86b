#include "facade/engine_facade.h"

#include <cstdint>
#include <vector>

#include "base/exception.h"
#include "base/text.h"
#include "dactyra/engine.h"

namespace dactyra {

namespace {

struct ErrorName {
  int32_t code;
  const char* text;
};

// -2003, -2005 and -2006 are scanner conditions the engine never returns; the scanner side
// reports them with the same texts.
constexpr ErrorName kErrorNames[] = {
    {-1, "Failed"},
    {-2, "Out of memory"},
    {-3, "Not initialized"},
    {-4, "Argument null"},
    {-5, "Invalid argument"},
    {-9, "Not implemented"},
    {-10, "Invalid parameter"},
    {-11, "Parameter is read only"},
    {-101, "Illegal image resolution"},
    {-102, "Illegal image size"},
    {-103, "Low quality image"},
    {-1000, "Invalid mode"},
    {-2003, "Scanner driver error"},
    {-2005, "No scanner connected"},
    {-2006, "More than one scanner connected"},
    {-3000, "Invalid features format"},
    {-9000, "Internal error"},
};

void CheckType(int32_t id, int32_t expected) {
  const int32_t type = EngineCheck(EngineGetParameter(
      DACTYRA_PARAM_TYPE, reinterpret_cast<void*>(static_cast<intptr_t>(id)), nullptr));
  if (type != expected) throw CException("Arcavel parameter is of wrong type");
}

}  // namespace

std::string EngineErrorText(int32_t code) {
  if (code >= 0) return std::string();
  for (const ErrorName& name : kErrorNames) {
    if (name.code == code) return name.text;
  }
  return IntToText(code);
}

std::string EngineResultText(int32_t code) {
  if (code == 0) return "OK";
  if (code > 0) return FormatText("OK (%d)", code);
  return EngineErrorText(code);
}

int32_t EngineCheck(int32_t result) {
  if (result < 0) {
    throw CException(FormatText("Dactyra error:\n\tCode = %d\n\tDescription = %s", result,
                                EngineErrorText(result).c_str()));
  }
  return result;
}

uint32_t GetEngineUnsigned(int32_t id) {
  CheckType(id, DACTYRA_TYPE_UINT32);
  uint32_t value = 0;
  EngineCheck(EngineGetParameter(id, &value, nullptr));
  return value;
}

int32_t GetEngineInt(int32_t id) {
  CheckType(id, DACTYRA_TYPE_INT32);
  int32_t value = 0;
  EngineCheck(EngineGetParameter(id, &value, nullptr));
  return value;
}

std::string GetEngineText(int32_t id) {
  CheckType(id, DACTYRA_TYPE_TEXT);
  const int32_t length = EngineCheck(EngineGetParameter(id, nullptr, nullptr));
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const int32_t result = EngineGetParameter(id, buffer.data(), nullptr);
  EngineCheck(result);
  // The engine reports the text's length each time; never trust a second answer beyond the
  // buffer sized from the first.
  buffer[static_cast<size_t>(length)] = '\0';
  return std::string(buffer.data());
}

int32_t SetEngineInt(int32_t id, int32_t value) {
  const int32_t previous = GetEngineInt(id);
  EngineCheck(EngineSetParameter(id, value, nullptr));
  return previous;
}

std::string EngineNameText() {
  return GetEngineText(DACTYRA_PARAM_NAME);
}

std::string EngineVersionText() {
  const uint32_t version = GetEngineUnsigned(DACTYRA_PARAM_VERSION);
  const uint32_t build = GetEngineUnsigned(DACTYRA_PARAM_VERSION_BUILD);
  return FormatText("%s    Version %u.%u.%u.%u", EngineNameText().c_str(), version >> 16,
                    version & 0xFFFFu, build >> 16, build & 0xFFFFu);
}

std::string EngineNoticeText() {
  return GetEngineText(DACTYRA_PARAM_NOTICE);
}

}  // namespace dactyra
