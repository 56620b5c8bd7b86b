#include "tests/scanners/vendor_kits.h"

#include "tests/scanners/vendor_capture.h"

namespace dactyra::scanners::testing {

std::string CoverageFrames(ScannerFolder& folder, int32_t width, int32_t height,
                           const std::vector<int32_t>& coverages) {
  std::string lines;
  for (int32_t coverage : coverages) {
    const std::string frame = "c" + std::to_string(width) + "x" + std::to_string(coverage) + ".pgm";
    folder.WritePgm(frame, width, height, CoverageFrame(width, height, coverage));
    lines += "frame " + frame + "\n";
  }
  return lines;
}

const std::vector<VendorKit>& VendorKits() {
  static const std::vector<VendorKit> kits = {
      {"Authentec",
       [](ScannerFolder& folder) {
         folder.AddLibrary("FLRpc", "FLRpc");
         folder.WriteText("libFLRpc.script", "device Authentec-0 64 64\ncapture\npresence 80\n" +
                                                 CoverageFrames(folder, 64, 64, {40}) +
                                                 "presence 0\nframe none\nwait 100\nrepeat\n");
       },
       {"libFLRpc.so"}},
      {"UareU\\01234567-89AB-CDEF-0123-456789ABCDEF",
       [](ScannerFolder& folder) {
         folder.AddLibrary("dpFpFns", "dpFpFns");
         folder.WriteText("libdpFpFns.script",
                          "device {01234567-89AB-CDEF-0123-456789ABCDEF} 64 64\ncapture\n"
                          "wait 50\nstatus 2\n" +
                              CoverageFrames(folder, 64, 64, {40}) +
                              "status 3\nwait 100\nrepeat\n");
       },
       {"libdpFpFns.so"}},
      {"Biometrika",
       [](ScannerFolder& folder) {
         folder.AddLibrary("fx3scan", "fx3scan");
         folder.AddLibrary("fx3", "fx3");
         folder.WriteText("libfx3scan.script",
                          "device Biometrika-0 64 64\ncapture\nwait 50\n"
                          "presence 80\n" +
                              CoverageFrames(folder, 64, 64, {40}) +
                              "presence 0\nframe none\nwait 100\nrepeat\n");
       },
       {"libfx3.so", "libfx3scan.so"}},
      {"ST",
       [](ScannerFolder& folder) {
         folder.AddLibrary("tci", "tci");
         folder.WriteText("libtci.script", "device ST-0 64 64\ncapture\nwait 50\n" +
                                               CoverageFrames(folder, 64, 64, {40}) +
                                               "frame none\nwait 100\nrepeat\n");
       },
       {"libtci.so"}},
      {"CrossMatch",
       [](ScannerFolder& folder) {
         folder.AddLibrary("Usb4xx", "Usb4xx");
         folder.WriteText("libUsb4xx.script", "device CrossMatch-0 64 64\ncapture\nwait 50\n" +
                                                  CoverageFrames(folder, 64, 64, {40, 40}) +
                                                  "frame none\nwait 100\nrepeat\n");
       },
       {"libUsb4xx.so"}},
      {"Identix",
       [](ScannerFolder& folder) {
         folder.AddLibrary("dfr2090u", "dfr2090u");
         folder.WriteText("libdfr2090u.script", "device Identix-0 64 64\ncapture\nwait 50\n" +
                                                    CoverageFrames(folder, 64, 64, {40, 40}) +
                                                    "frame none\nwait 100\nrepeat\n");
       },
       {"libdfr2090u.so"}},
  };
  return kits;
}

}  // namespace dactyra::scanners::testing
