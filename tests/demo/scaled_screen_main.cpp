// The scaled-screen tests run on a screen of 1600 x 1000 pixels at scale factor 2, as a
// person with a dense display has it: 800 x 500 for the program. Offscreen, with no reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "demo/arc_demo_app.h"
#include "tests/demo/demo_fixture.h"
#include "tests/scanners/scanner_folder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto folder = std::make_unique<dactyra::scanners::testing::ScannerFolder>();
  folder->Use();
  dactyra::test::SetScannerFolderPath(folder->Path());
  // Qt's offscreen screens are described by a file of their own.
  const std::string screens = folder->Path() + "/screens.json";
  std::ofstream(screens) << R"({"screens": [{"name": "dense", "x": 0, "y": 0, "width": 1600,
      "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
  setenv("QT_SCALE_FACTOR", "2", 1);
  dactyra::CArcDemoApp application(argc, argv);
  return RUN_ALL_TESTS();
}
