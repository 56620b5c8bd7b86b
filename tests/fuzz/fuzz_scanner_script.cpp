// The stand-in vendor libraries' script and frame readers: any bytes are refused or read,
// never overrun. The first byte picks the reader; frames named by a script are fuzzed PGMs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scanners/standins/fake_sensor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  dactyra::standins::Frame frame;
  if (data[0] & 1) {
    dactyra::standins::ParsePgm(bytes, frame);
    return 0;
  }
  dactyra::standins::Script script;
  std::string error;
  dactyra::standins::ParseScript(
      bytes,
      [&](const std::string& name, dactyra::standins::Frame& read) {
        return dactyra::standins::ParsePgm(name, read);
      },
      script, error);
  return 0;
}
