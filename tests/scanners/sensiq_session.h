// Drives the flat scanner interface the way an application does: initialises it over a
// folder of stand-ins, records what the callbacks deliver and pumps the library's
// delivery queue on the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dactyra/sensiq.h"
#include "tests/scanners/scanner_folder.h"

namespace dactyra::scanners::testing {

struct Delivery {
  enum Kind { kImage, kEvent } kind;
  std::string id;
  int32_t code = 0;  // event code
  int32_t width = 0, height = 0, resolution = 0;
  std::vector<uint8_t> pixels;
};

class Recorder {
 public:
  static void OnImage(const char* id, int32_t width, int32_t height, const uint8_t* pixels,
                      int32_t resolution, void* context);
  static void OnEvent(const char* id, int32_t code, void* context);

  std::vector<Delivery> deliveries;
  int32_t images = 0;
  // Runs after each recorded image (a stop from inside the callback).
  std::function<void(const char* id)> after_image;
};

// Pumps deliveries until done() or about ten seconds have passed; false on the latter.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
// Pumps for a while, for checks that nothing (more) arrives.
void PumpFor(std::chrono::milliseconds duration);

// A touch of the Ethentica sensor: the finger placed, an image taken, the finger lifted.
std::string EthenticaTouchScript(int32_t width, int32_t height, bool repeat = false);

}  // namespace dactyra::scanners::testing
