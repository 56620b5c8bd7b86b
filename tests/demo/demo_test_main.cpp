// The demo's tests run inside the demo's own application object, offscreen, with the
// Ethentica stand-in reader in a program folder of its own: its script takes an image each
// time a test creates the file "touch" beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "demo/arc_demo_app.h"
#include "imaging/gray_image.h"
#include "tests/demo/demo_fixture.h"
#include "tests/scanners/scanner_folder.h"

namespace dactyra::test {
namespace {

// The reader: a finger placed when "touch" appears, an image taken, the finger lifted.
std::string TouchScript(int32_t width, int32_t height) {
  return "device Ethentica-0 " + std::to_string(width) + " " + std::to_string(height) +
         "\n"
         "capture\n"
         "await touch\n"
         "frame print.pgm\n"
         "status 2\n"
         "wait 30\n"
         "status 1\n"
         "wait 150\n"
         "frame none\n"
         "status 4\n"
         "repeat\n";
}

}  // namespace
}  // namespace dactyra::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto folder = std::make_unique<dactyra::scanners::testing::ScannerFolder>();
  folder->AddEthenticaKit();
  dactyra::CGrayImage print;
  if (!print.LoadFromFile(std::string(DACTYRA_DEMO_IMAGES) + "/105_5.png")) {
    std::fprintf(stderr, "can not load the reader's print\n");
    return 1;
  }
  folder->WritePgm("print.pgm", print.Width(), print.Height(),
                   std::vector<uint8_t>(print.Pixels(), print.Pixels() + print.Size()));
  folder->WriteText("libFPMAPI.script", dactyra::test::TouchScript(print.Width(), print.Height()));
  folder->Use();
  dactyra::test::SetScannerFolderPath(folder->Path());
  dactyra::CArcDemoApp application(argc, argv);
  return RUN_ALL_TESTS();
}
