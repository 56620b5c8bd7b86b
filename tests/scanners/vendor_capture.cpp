#include "tests/scanners/vendor_capture.h"

#include <chrono>
#include <numeric>

namespace dactyra::scanners::testing {

VendorCapture::VendorCapture() : layer_(std::make_unique<ScannerLayer>()) {}

VendorCapture::~VendorCapture() {
  layer_.reset();  // ends the capture threads before the record goes
}

HResult VendorCapture::Start(const std::string& id, int32_t single_per_touch) {
  HResult result = layer_->OpenScanner(id, scanner_);
  if (Failed(result)) return result;
  scanner_->SetDirectDelivery(1);
  layer_->SetSinglePerTouch(scanner_, single_per_touch);
  layer_->Advise(scanner_, this, OnImage, OnEvent, OnError);
  return layer_->StartCapturing(scanner_);
}

HResult VendorCapture::Stop() {
  return scanner_ == nullptr ? kOk : layer_->StopCapturing(scanner_);
}

void VendorCapture::OnImage(void* cookie, int32_t width, int32_t height, const uint8_t* pixels) {
  auto* self = static_cast<VendorCapture*>(cookie);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->images_.push_back(
        {width, height,
         std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height)});
  }
  self->Record("image");
}

void VendorCapture::OnEvent(void* cookie, int32_t code) {
  static_cast<VendorCapture*>(cookie)->Record("e" + std::to_string(code));
}

void VendorCapture::OnError(void* cookie, HResult code) {
  auto* self = static_cast<VendorCapture*>(cookie);
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->errors_.push_back(code);
  }
  self->Record("error");
}

void VendorCapture::Record(const std::string& entry) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sequence_.push_back(entry);
  }
  changed_.notify_all();
}

bool VendorCapture::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), done);
}

bool VendorCapture::WaitFor(const std::string& last) {
  return WaitUntil([&] {
    for (const std::string& entry : sequence_) {
      if (entry == last) return true;
    }
    return false;
  });
}

bool VendorCapture::WaitForImages(size_t count) {
  return WaitUntil([&] { return images_.size() >= count; });
}

std::vector<std::string> VendorCapture::Sequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

std::vector<CapturedImage> VendorCapture::Images() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return images_;
}

std::vector<HResult> VendorCapture::Errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

std::vector<uint8_t> CoverageFrame(int32_t width, int32_t height, int32_t coverage) {
  const int64_t samples = static_cast<int64_t>(width) * height;
  const int64_t covered = samples * coverage / 100;
  std::vector<uint8_t> pixels(static_cast<size_t>(samples), 255);
  for (int64_t i = 0; i < covered; ++i) {
    const int32_t x = static_cast<int32_t>(i % width), y = static_cast<int32_t>(i / width);
    const int32_t base = y < 3 ? 20 : 150;
    pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(base + (x * 7 + y * 3) % 23);
  }
  return pixels;
}

int32_t RowMean(const CapturedImage& image, int32_t row) {
  const auto begin = image.pixels.begin() + static_cast<ptrdiff_t>(row) * image.width;
  return std::accumulate(begin, begin + image.width, 0) / image.width;
}

}  // namespace dactyra::scanners::testing
