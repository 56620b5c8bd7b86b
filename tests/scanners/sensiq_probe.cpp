// A second program for the two-process tests: starts the scanner manager over the given
// folders, tries to capture from one scanner and prints what it got:
//   sensiq_probe LIBRARY_FOLDER LOCK_FOLDER ID  ->  "count=<n> start=<result>"
#include <cstdio>

#include "core/runtime_lock.h"
#include "core/vendor_library.h"
#include "dactyra/sensiq.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sensiq_probe LIBRARY_FOLDER LOCK_FOLDER ID\n");
    return 2;
  }
  dactyra::scanners::SetVendorLibraryFolder(argv[1]);
  dactyra::scanners::SetRuntimeLockFolder(argv[2]);
  if (SensiqInitialize() < 0) return 1;
  const int count = SensiqGetScannerCount();
  const int start = SensiqStartCapturing(argv[3], nullptr, nullptr, nullptr);
  std::printf("count=%d start=%d\n", count, start);
  SensiqFinalize();
  return 0;
}
