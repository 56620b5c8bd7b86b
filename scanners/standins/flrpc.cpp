// Stand-in for the Authentec library (libFLRpc.so), driven by libFLRpc.script beside it.
// Each image-state query takes the script's next frame (the last one again when no new
// one comes within a short while); a "presence" of 70 or more before a frame sets the
// presence bits. The current image is that frame; the resampled image is the same frame
// (the sensor already works at 500 dpi).
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "scanners/standins/bitmap_writer.h"
#include "scanners/standins/standin_sensor.h"
#include "scanners/vendor_api/flrpc_api.h"

namespace flrpc = dactyra::scanners::flrpc;
using namespace dactyra::standins;

namespace {

constexpr int32_t kFrameWaitMs = 40;
constexpr int32_t kPresent = 70;

struct CurrentImage {
  Frame frame;
};

struct Library {
  std::mutex mutex;
  bool has_sensor = false;
  bool open = false;
  bool streaming = false;
  Shot shot;  // the frame of the last state query
  std::vector<std::unique_ptr<uint8_t[]>> bitmaps;
  int32_t bitmaps_made = 0;
  Frame resampled;  // of the last FingerLocResample200
};

Library& State() {
  static Library library;
  return library;
}
int g_handle;  // the library handle points here

void WriteBitmap(uint8_t* bitmap, const Frame& frame) {
  if (frame.width > flrpc::kMaxBitmapSide || frame.height > flrpc::kMaxBitmapSide ||
      frame.Empty()) {
    // Nothing the bitmap can hold: a header of size 0.
    const std::vector<uint8_t> empty = MakeBitmap(Frame(), 0, 0);
    std::memcpy(bitmap, empty.data(), kBitmapPixels);
    return;
  }
  const std::vector<uint8_t> made = MakeBitmap(frame, frame.width, frame.height);
  std::memcpy(bitmap, made.data(), made.size());
}

}  // namespace

#define FL_EXPORT extern "C" __attribute__((visibility("default")))

FL_EXPORT void* FingerLocInit(int32_t) {
  Sensor().Load(reinterpret_cast<const void*>(&FingerLocInit));
  std::lock_guard<std::mutex> lock(State().mutex);
  State().has_sensor = !Sensor().Devices().empty();
  State().open = true;
  return &g_handle;
}

// Frees the bitmaps the library made.
FL_EXPORT int16_t FingerLocClose(void* handle) {
  if (handle != &g_handle) return flrpc::kInvalidArgument;
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  State().open = false;
  State().bitmaps.clear();
  return 0;
}

FL_EXPORT int16_t FingerLocGetVersion(char* first, char* second, char* third) {
  if (first == nullptr || second == nullptr || third == nullptr) return flrpc::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return flrpc::kNotOpen;
  std::strncpy(first, State().has_sensor ? "AES Stand-in 1.0" : flrpc::kNoSensor,
               flrpc::kVersionTextSize - 1);
  std::strncpy(second, "1.0", flrpc::kVersionTextSize - 1);
  std::strncpy(third, "1.0", flrpc::kVersionTextSize - 1);
  return 0;
}

// Opening the stream arms the sensor: the script's capture steps play until it closes.
FL_EXPORT int16_t FingerLocOpenStream(void* handle, int32_t) {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (handle != &g_handle || !State().open || !State().has_sensor) return flrpc::kNotOpen;
    State().streaming = true;
    State().shot = Shot();
  }
  Feed().Clear();
  Sensor().Play([](const Step& step) { Feed().OnStep(step); });
  return 0;
}

FL_EXPORT int16_t FingerLocCloseStream(void* handle) {
  if (handle != &g_handle) return flrpc::kInvalidArgument;
  Sensor().Stop();
  std::lock_guard<std::mutex> lock(State().mutex);
  const bool was = State().streaming;
  State().streaming = false;
  return was ? 0 : flrpc::kNotOpen;
}

FL_EXPORT uint8_t* FingerLocAllocOSBitmap(int32_t kind) {
  if (kind != flrpc::kCurrentBitmap && kind != flrpc::kResampledBitmap) return nullptr;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return nullptr;
  const size_t size = kBitmapPixels + static_cast<size_t>(flrpc::kMaxBitmapSide) *
                                          static_cast<size_t>(flrpc::kMaxBitmapSide);
  State().bitmaps.emplace_back(new uint8_t[size]());
  ++State().bitmaps_made;
  return State().bitmaps.back().get();
}

FL_EXPORT int16_t FingerLocGetImageState(int32_t, uint8_t* state) {
  if (state == nullptr) return flrpc::kInvalidArgument;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().streaming) return flrpc::kNotOpen;
  }
  const Shot shot = Feed().Next(kFrameWaitMs);
  std::lock_guard<std::mutex> lock(State().mutex);
  State().shot = shot;
  std::memset(state, 0, flrpc::kImageStateSize);
  if (shot.presence >= kPresent) state[3] = 0x20;  // bit 0x2000 of the second word
  return 0;
}

FL_EXPORT void* FingerLocGetCurrentImage(void* handle, int32_t, int32_t) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (handle != &g_handle || !State().streaming || State().shot.frame.Empty()) return nullptr;
  return new CurrentImage{State().shot.frame};
}

FL_EXPORT int16_t FingerLocResample200(const void* image, int32_t, uint8_t* resampled) {
  if (image == nullptr || resampled == nullptr) return flrpc::kInvalidArgument;
  std::lock_guard<std::mutex> lock(State().mutex);
  State().resampled = static_cast<const CurrentImage*>(image)->frame;
  std::memset(resampled, 0, flrpc::kResampledSize);
  resampled[0] = 1;
  return 0;
}

FL_EXPORT void FingerLocConvertRawImageToOSBmp(uint8_t* bitmap, const void* image, int32_t kind) {
  if (bitmap == nullptr || image == nullptr) return;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (kind == flrpc::kConvertCurrent) {
    WriteBitmap(bitmap, static_cast<const CurrentImage*>(image)->frame);
  } else if (kind == flrpc::kConvertResampled) {
    WriteBitmap(bitmap, State().resampled);
  }
}

FL_EXPORT int16_t FingerLocReleaseImage(void* handle, void* image) {
  if (handle != &g_handle) return flrpc::kInvalidArgument;
  delete static_cast<CurrentImage*>(image);
  return 0;
}

// For tests: how many bitmaps the library has made since it was loaded.
FL_EXPORT int32_t FingerLocStandinBitmapsMade() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().bitmaps_made;
}
