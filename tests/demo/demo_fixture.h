// What the demo's tests share: the stand-in reader's folder, a folder of their own for the
// settings and the database, and reading what the main form shows.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"

namespace dactyra {
class CMainForm;
}

namespace dactyra::test {

// The program folder of the stand-in reader; creating "touch" in it places a finger. The
// test program's main gives it before the tests run.
const std::string& ScannerFolderPath();
void SetScannerFolderPath(const std::string& path);
void PlaceFinger();

// A temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes a settings file whose database is the given file.
void WriteSettings(const std::string& file, const std::string& database_file, bool create_database);
std::string ReadText(const std::string& file);

std::string MainLogText(const CMainForm& form);
std::string ScannerLogText(const CMainForm& form);
// The lines of a text, in order.
std::vector<std::string> Lines(const std::string& text);
// True when the lines appear in this order (other lines may come between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// A demo image by name ("101_1.png").
std::string DemoImage(const std::string& name);
// A file list of the demo images with absolute names, repeated times times.
void WriteDemoList(const std::string& file, const std::string& source_list, int times = 1);

}  // namespace dactyra::test
