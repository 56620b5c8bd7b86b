// The common dialogs as objects that keep their settings between uses: forms create them
// once and reuse them, so a dialog remembers the last file name and filter choice. Filters
// are written "description|mask;mask|description|mask..." and file names match them in
// either case ("X.BMP" shows under "*.bmp").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dactyra {

class CForm;

// Results of Execute.
constexpr int32_t kDialogOk = 1;
constexpr int32_t kDialogCancel = 2;

class CDialog {
 public:
  virtual ~CDialog() = default;
  // Shows the dialog over the form's window (none for null): kDialogOk or kDialogCancel.
  virtual int32_t Execute(CForm* owner) = 0;
  // Back to the defaults.
  virtual void Reset() = 0;
};

// The settings and results shared by the open and save dialogs.
class CFileDialog : public CDialog {
 public:
  void Reset() override;

  std::string initial_directory;
  // Before Execute the proposed name; after OK the chosen (first) one.
  std::string file_name;
  std::string filter;
  // Zero-based entry of the filter; -1 for none (the first is shown).
  int32_t filter_index = -1;
  // Given to a name typed without one (without the dot: "bmp").
  std::string default_extension;
  std::string title;
  bool multiple_selection = false;
  bool resizable = true;
  bool file_must_exist = false;
  bool overwrite_prompt = false;
  bool path_must_exist = false;
  // The chosen full paths, in the order the dialog gave them.
  std::vector<std::string> file_names;

 protected:
  int32_t Run(CForm* owner, bool save);
};

class COpenFileDialog : public CFileDialog {
 public:
  COpenFileDialog() { Reset(); }
  void Reset() override;
  int32_t Execute(CForm* owner) override { return Run(owner, false); }
};

class CSaveFileDialog : public CFileDialog {
 public:
  CSaveFileDialog() { Reset(); }
  void Reset() override;
  int32_t Execute(CForm* owner) override { return Run(owner, true); }
};

// One Qt name filter ("Bitmap files (*.bmp)") for each entry of a filter text.
std::vector<std::string> QtNameFilters(const std::string& filter);

// The folder chooser: true with the chosen folder in path (which also gives the start). The
// title is shown inside the window, above the folders.
bool ChooseFolder(CForm* owner, const std::string& title, std::string& path, bool new_folder_button,
                  bool edit_box);

}  // namespace dactyra
