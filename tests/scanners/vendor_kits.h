// Each vendor's stand-in library installed into a test's program folder with a script
// that touches the sensor again and again, so that any capture gets images.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/scanners/scanner_folder.h"

namespace dactyra::scanners::testing {

struct VendorKit {
  std::string id;  // the scanner id the module lists
  std::function<void(ScannerFolder&)> install;
  // The library files the module loads (removed for the "no library" case).
  std::vector<std::string> libraries;
};

const std::vector<VendorKit>& VendorKits();

// A script line per coverage frame written beside it ("frame cNN.pgm").
std::string CoverageFrames(ScannerFolder& folder, int32_t width, int32_t height,
                           const std::vector<int32_t>& coverages);

}  // namespace dactyra::scanners::testing
