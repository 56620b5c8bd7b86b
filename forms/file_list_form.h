// The file list editor: builds and edits a file list (single images, whole folders, other
// lists; resolutions and finger IDs of one or many entries; order) and saves it. The table
// asks the list for each cell it shows, so long lists open at once.
#pragma once

#include <cstdint>
#include <string>

#include "filelists/file_list.h"
#include "filelists/file_list_editing.h"
#include "ui/bars.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/list_view.h"

namespace dactyra {

// The editor's menu commands.
enum FileListCommand : uint16_t {
  kFileListNew = 1101,
  kFileListOpen = 1102,
  kFileListSave = 1103,
  kFileListAddList = 40009,
  kFileListExit = 1100,
  kFileListAddImages = 221,
  kFileListAddDirectory = 222,
  kFileListNewEntry = 203,
  kFileListEditEntries = 204,
  kFileListDelete = 223,
  kFileListMoveUp = 2101,
  kFileListMoveDown = 2102,
  kFileListClearFingerId = 205,
  kFileListSelectAll = 224,
  kFileListSelectNone = 225,
  kFileListGoTo = 40010,
};

class CFileListForm : public CForm {
 public:
  CFileListForm();

  CFileList& List() { return list_; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified);
  CListView& ListView() { return *list_view_; }
  CStatusBar& StatusBar() { return *status_bar_; }
  COpenFileDialog& OpenListDialog() { return open_list_dialog_; }
  CSaveFileDialog& SaveListDialog() { return save_list_dialog_; }
  COpenFileDialog& AddImagesDialog() { return add_images_dialog_; }

  // Shows a list made elsewhere (the list is copied); not modified.
  void SetList(const CFileList& list);
  FileListSelection Selection() const;
  void SetSelection(const FileListSelection& selection);

  // Runs a menu command as the menu would.
  void RunCommand(FileListCommand command);

  // Asks to save a modified list: false when the user cancels or saving fails.
  bool AskToSave();

 protected:
  std::vector<MenuEntry> GetMenuTable() const override;
  std::vector<AcceleratorEntry> GetAcceleratorTable() const override;
  bool CanClose() override;
  void OnCommand(int32_t id, int32_t code, CControl* control) override;
  void OnResize(int32_t width, int32_t height) override;
  void OnHandleCreated() override;

 private:
  void Arrange(int32_t width, int32_t height);
  // After a change of the list's rows: the view's count, its shown rows, menu and status.
  void ListChanged(bool modified);
  void UpdateState();
  // Adds the rows to the table's selection.
  void SelectRows(const FileListSelection& selection);

  void NewList();
  void OpenList();
  bool SaveList();
  void AddList();
  void AddImages();
  void AddDirectory();
  void NewEntry();
  void EditEntries();
  void GoTo();

  CFileList list_;
  bool modified_ = false;
  int32_t last_resolution_ = kDefaultResolution;
  std::string last_finger_id_ = "$(NameNoExt)";
  COpenFileDialog open_list_dialog_;
  CSaveFileDialog save_list_dialog_;
  COpenFileDialog add_images_dialog_;
  CListView* list_view_ = nullptr;
  CStatusBar* status_bar_ = nullptr;
};

// Opens the editor over owner on a new, empty list.
void ShowFileListEditor(CForm* owner);

}  // namespace dactyra
