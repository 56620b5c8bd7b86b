// A program folder of its own for one test: copies of the stand-in vendor libraries, the
// scripts that drive them and their frames, and the folder for the runtime lock files.
// The scanner manager loads vendor libraries from it and keeps its markers in it, so
// tests running in parallel never see each other's sensors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dactyra::scanners::testing {

class ScannerFolder {
 public:
  ScannerFolder();
  ~ScannerFolder();

  const std::string& Path() const { return path_; }
  std::string LockFolder() const { return path_ + "/run"; }

  // Copies the built stand-in library lib<source>.so as lib<target>.so.
  void AddLibrary(const std::string& source, const std::string& target);
  // The Ethentica kit: libFPMAPI.so with its companions.
  void AddEthenticaKit();
  void Remove(const std::string& file);
  void WriteText(const std::string& file, const std::string& text);
  void WritePgm(const std::string& file, int32_t width, int32_t height,
                const std::vector<uint8_t>& pixels);

  // Makes the scanner manager of this process use this folder.
  void Use() const;
  // The environment, as a command's prefix, under which a program started from this folder
  // keeps its markers in it too ("dactyra" below the lock folder), away from the machine's.
  std::string ProgramEnvironment() const { return "XDG_RUNTIME_DIR=" + LockFolder() + " "; }

 private:
  std::string path_;
};

// A raw frame whose top half is dark and bottom half bright, with a texture so that no
// line of it is uniform.
std::vector<uint8_t> TwoToneFrame(int32_t width, int32_t height);

}  // namespace dactyra::scanners::testing
