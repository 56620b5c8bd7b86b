#include "tests/demo/demo_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/main_form.h"
#include "filelists/file_list.h"
#include "ui/edits.h"

namespace dactyra::test {
namespace {

std::string& FolderPath() {
  static std::string path;
  return path;
}

}  // namespace

const std::string& ScannerFolderPath() {
  return FolderPath();
}

void SetScannerFolderPath(const std::string& path) {
  FolderPath() = path;
}

void PlaceFinger() {
  std::ofstream(ScannerFolderPath() + "/touch").put('\n');
}

TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/demo_test_XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

void WriteSettings(const std::string& file, const std::string& database_file,
                   bool create_database) {
  Settings settings;
  settings.main_form.database_file_name = database_file;
  settings.main_form.create_database_if_not_exists = create_database;
  // The shipped impressions are scanned at 500 dpi.
  settings.options.images_from_file.resolution = 500;
  SaveSettings(
      file, settings, [](const std::string&, const std::string&) {}, EngineLink::kNone);
}

std::string ReadText(const std::string& file) {
  std::ifstream stream(file);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::string MainLogText(const CMainForm& form) {
  return form.MainLogEdit().GetText();
}

std::string ScannerLogText(const CMainForm& form) {
  return form.ScannerLogEdit().GetText();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line.find(wanted[next]) != std::string::npos) ++next;
  }
  return next == wanted.size();
}

std::string DemoImage(const std::string& name) {
  return std::string(DACTYRA_DEMO_IMAGES) + "/" + name;
}

void WriteDemoList(const std::string& file, const std::string& source_list, int times) {
  CFileList source;
  LoadFileList(DemoImage(source_list), source);
  CFileList list;
  for (int i = 0; i < times; ++i) {
    for (int32_t entry = 0; entry < source.Count(); ++entry) {
      CFileListEntry copy = source[entry];
      copy.file_name = DemoImage(copy.file_name);
      list.Add(copy);
    }
  }
  SaveFileList(file, list);
}

}  // namespace dactyra::test
