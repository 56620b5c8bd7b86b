// Captures from one vendor module through the scanner layer, with the clients called on
// the capture thread, and records everything the scanner object raises: events by their
// module codes ("e1" .. "e5"), images ("image") and errors ("error").
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scanners/core/scanner_layer.h"

namespace dactyra::scanners::testing {

struct CapturedImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

class VendorCapture {
 public:
  // Starts the scanner layer over the folder already in use.
  VendorCapture();
  ~VendorCapture();

  ScannerLayer& Layer() { return *layer_; }
  // Opens the scanner and starts capturing with the given single-per-touch flag.
  HResult Start(const std::string& id, int32_t single_per_touch = 1);
  HResult Stop();
  CsslImpl* Scanner() const { return scanner_; }

  // Waits (up to about ten seconds) until the record holds an entry equal to last; false
  // when none came.
  bool WaitFor(const std::string& last);
  bool WaitForImages(size_t count);
  std::vector<std::string> Sequence() const;
  std::vector<CapturedImage> Images() const;
  std::vector<HResult> Errors() const;

 private:
  static void OnImage(void* cookie, int32_t width, int32_t height, const uint8_t* pixels);
  static void OnEvent(void* cookie, int32_t code);
  static void OnError(void* cookie, HResult code);
  void Record(const std::string& entry);
  bool WaitUntil(const std::function<bool()>& done);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sequence_;
  std::vector<CapturedImage> images_;
  std::vector<HResult> errors_;
  std::unique_ptr<ScannerLayer> layer_;
  CsslImpl* scanner_ = nullptr;
};

// A frame of width × height whose first coverage percent of samples (in row order) hold a
// textured print, dark in the top rows and light below, and the rest 255.
std::vector<uint8_t> CoverageFrame(int32_t width, int32_t height, int32_t coverage);

// Mean of one row of an image.
int32_t RowMean(const CapturedImage& image, int32_t row);

}  // namespace dactyra::scanners::testing
