// dactyra capture run from a program folder of its own, with the Ethentica stand-ins
// beside it: what an operator does to try a reader without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/scanners/scanner_folder.h"
#include "tests/scanners/sensiq_session.h"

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

TEST(CaptureCommandTest, ListsTheSensorAndSavesTwoImages) {
  ScannerFolder folder;
  folder.AddEthenticaKit();
  folder.WritePgm("print.pgm", 64, 80, TwoToneFrame(64, 80));
  folder.WriteText("libFPMAPI.script", EthenticaTouchScript(64, 80, true));
  for (const char* file : {DACTYRA_CLI, DACTYRA_SENSIQ_LIBRARY}) {
    const std::filesystem::path source(file);
    std::filesystem::copy_file(source, folder.Path() + "/" + source.filename().string());
  }
  const std::string program = folder.ProgramEnvironment() + folder.Path() + "/dactyra";
  int status = -1;
  const std::string list = RunCommand(program + " scanners", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(list.find("1 scanner found\nEthentica\n"), std::string::npos) << list;

  const std::string out = folder.Path() + "/images";
  const std::string capture =
      RunCommand(program + " capture --count 2 --timeout 60 --out " + out, status);
  EXPECT_EQ(status, 0) << capture;
  EXPECT_NE(capture.find("Starting capturing from scanner Ethentica: OK"), std::string::npos);
  EXPECT_NE(capture.find("Finger placed onto Ethentica"), std::string::npos);
  EXPECT_NE(capture.find("Image from scanner: Ethentica"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(out + "/capture-001.png"));
  EXPECT_TRUE(std::filesystem::exists(out + "/capture-002.png"));
}

TEST(CaptureCommandTest, WithoutAnyScannerTheCommandFailsCleanly) {
  ScannerFolder folder;  // no vendor library at all
  for (const char* file : {DACTYRA_CLI, DACTYRA_SENSIQ_LIBRARY}) {
    const std::filesystem::path source(file);
    std::filesystem::copy_file(source, folder.Path() + "/" + source.filename().string());
  }
  int status = -1;
  const std::string program = folder.ProgramEnvironment() + folder.Path() + "/dactyra";
  const std::string list = RunCommand(program + " scanners", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(list.find("0 scanners found"), std::string::npos) << list;
  RunCommand(program + " capture --timeout 5 2>&1", status);
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace dactyra::scanners::testing
