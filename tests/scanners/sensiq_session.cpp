#include "tests/scanners/sensiq_session.h"

namespace dactyra::scanners::testing {

void Recorder::OnImage(const char* id, int32_t width, int32_t height, const uint8_t* pixels,
                       int32_t resolution, void* context) {
  auto* self = static_cast<Recorder*>(context);
  Delivery delivery{Delivery::kImage, id, 0, width, height, resolution, {}};
  delivery.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  self->deliveries.push_back(std::move(delivery));
  ++self->images;
  if (self->after_image) self->after_image(id);
}

void Recorder::OnEvent(const char* id, int32_t code, void* context) {
  static_cast<Recorder*>(context)->deliveries.push_back({Delivery::kEvent, id, code, 0, 0, 0, {}});
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    SensiqDispatch(20);
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) SensiqDispatch(20);
}

std::string EthenticaTouchScript(int32_t width, int32_t height, bool repeat) {
  return "device Ethentica-0 " + std::to_string(width) + " " + std::to_string(height) +
         "\n"
         "capture\n"
         "wait 100\n"
         "frame print.pgm\n"
         "status 2      # finger touching\n"
         "wait 30\n"
         "status 1      # take the image\n"
         "wait 30\n"
         "status 1      # a second chance the module must not take\n"
         "wait 150\n"
         "frame none\n"
         "status 4      # finger removed\n" +
         (repeat ? "wait 100\nrepeat\n" : "");
}

}  // namespace dactyra::scanners::testing
