// A second program for the two-process tests: starts the scanner manager over the given
// folders, tries to capture from one scanner and prints what it got:
//   sensiq_probe LIBRARY_FOLDER LOCK_FOLDER ID [DONE_FILE]  ->  "count=<n> start=<result>"
// With DONE_FILE it creates that file once it has finalized the manager again, and runs on
// until its standard input ends: a program that used the scanners and still runs.
#include <cstdio>
#include <fstream>
#include <string>

#include "dactyra/sensiq.h"
#include "scanners/core/runtime_lock.h"
#include "scanners/core/vendor_library.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: sensiq_probe LIBRARY_FOLDER LOCK_FOLDER ID [DONE_FILE]\n");
    return 2;
  }
  dactyra::scanners::SetVendorLibraryFolder(argv[1]);
  dactyra::scanners::SetRuntimeLockFolder(argv[2]);
  if (SensiqInitialize() < 0) return 1;
  const int count = SensiqGetScannerCount();
  const int start = SensiqStartCapturing(argv[3], nullptr, nullptr, nullptr);
  std::printf("count=%d start=%d\n", count, start);
  std::fflush(stdout);
  SensiqFinalize();
  if (argc == 5) {
    std::ofstream(argv[4]) << "done\n";
    for (int c; (c = std::getchar()) != EOF;) {
    }
  }
  return 0;
}
