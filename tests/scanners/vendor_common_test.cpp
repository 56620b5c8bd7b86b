// What every vendor module owes the program, checked for each over its stand-in: a second
// program finds the scanner busy, a missing library leaves no scanner and the program
// going, and dactyra lists the scanner and captures from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "dactyra/sensiq.h"
#include "tests/scanners/vendor_kits.h"

namespace dactyra::scanners::testing {
namespace {

std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  status = pclose(pipe);
  return output;
}

TEST(VendorCommonTest, SecondProgramFindsTheScannerBusy) {
  for (const VendorKit& kit : VendorKits()) {
    SCOPED_TRACE(kit.id);
    ScannerFolder folder;
    kit.install(folder);
    folder.Use();
    ASSERT_EQ(SensiqInitialize(), 0);
    ASSERT_EQ(SensiqStartCapturing(kit.id.c_str(), nullptr, nullptr, nullptr), 0);
    int status = -1;
    const std::string probe = RunCommand(std::string(DACTYRA_SENSIQ_PROBE) + " " + folder.Path() +
                                             " " + folder.LockFolder() + " '" + kit.id + "'",
                                         status);
    EXPECT_EQ(probe, "count=1 start=-1\n");
    EXPECT_EQ(SensiqStopCapturing(kit.id.c_str()), 0);
    EXPECT_EQ(SensiqFinalize(), 0);
  }
}

TEST(VendorCommonTest, WithoutTheLibraryNoScannerIsListedAndTheProgramRunsOn) {
  for (const VendorKit& kit : VendorKits()) {
    SCOPED_TRACE(kit.id);
    ScannerFolder folder;
    kit.install(folder);
    for (const std::string& library : kit.libraries) folder.Remove(library);
    folder.Use();
    ASSERT_EQ(SensiqInitialize(), 0);
    EXPECT_EQ(SensiqGetScannerCount(), 0);
    EXPECT_EQ(SensiqStartCapturing(kit.id.c_str(), nullptr, nullptr, nullptr), SENSIQ_E_FAILED);
    EXPECT_EQ(SensiqFinalize(), 0);
  }
}

TEST(VendorCommonTest, DactyraListsAndCapturesFromEachScanner) {
  for (const VendorKit& kit : VendorKits()) {
    SCOPED_TRACE(kit.id);
    ScannerFolder folder;
    kit.install(folder);
    for (const char* file : {DACTYRA_CLI, DACTYRA_SENSIQ_LIBRARY}) {
      const std::filesystem::path source(file);
      std::filesystem::copy_file(source, folder.Path() + "/" + source.filename().string());
    }
    const std::string program = folder.ProgramEnvironment() + folder.Path() + "/dactyra";
    int status = -1;
    const std::string list = RunCommand(program + " scanners", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(list.find("1 scanner found\n" + kit.id + "\n"), std::string::npos) << list;
    const std::string out = folder.Path() + "/images";
    const std::string capture =
        RunCommand(program + " capture --count 1 --timeout 60 --out " + out, status);
    EXPECT_EQ(status, 0) << capture;
    EXPECT_NE(capture.find("Image from scanner: " + kit.id), std::string::npos) << capture;
    EXPECT_TRUE(std::filesystem::exists(out + "/capture-001.png"));
  }
}

}  // namespace
}  // namespace dactyra::scanners::testing
