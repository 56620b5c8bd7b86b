#include "forms/file_list_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QItemSelection>
#include <memory>

#include "base/exception.h"
#include "base/text.h"
#include "filelists/entry_input.h"
#include "forms/file_list_entry_form.h"
#include "imaging/image_format.h"
#include "ui/input_form.h"

namespace dactyra {
namespace {

constexpr int32_t kClientWidth = 500;
constexpr int32_t kClientHeight = 400;
constexpr int32_t kStatusBarHeight = 22;
constexpr int32_t kModifiedPartWidth = 60;
// The least the list shows, its header included.
constexpr int32_t kLeastRows = 6;

// The wait cursor while a long addition runs.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CFileListForm::CFileListForm() {
  SetText("File list editor");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetToolWindow(true);
  SetPositionMode(FormPosition::kCenterParent);

  list_view_ = new CListView;
  AddControl(list_view_);
  list_view_->SetSingleSelection(false);
  list_view_->AddColumn("Finger ID", 130);
  list_view_->AddColumn("Resolution", 70, CListView::Alignment::kCenter);
  // Names of one folder differ at their end: the middle goes.
  list_view_->AddColumn("Filename", 260, CListView::Alignment::kLeft, CListView::Ellipsis::kPath);
  list_view_->SetTextProvider([this](int32_t item, int32_t column) -> std::string {
    const CFileListEntry& entry = list_[item];
    switch (column) {
      case 0:
        return entry.finger_id;
      case 1:
        return IntToText(entry.resolution);
      default:
        return entry.file_name;
    }
  });
  status_bar_ = new CStatusBar;
  AddControl(status_bar_);
  status_bar_->InsertPart(0, kModifiedPartWidth, "");
  status_bar_->InsertPart(1, -1, "");
  SetClientSize(kClientWidth, kClientHeight);
  // The status bar keeps both its parts; the list a few rows.
  const QFontMetrics metrics(QApplication::font());
  SetMinimumClientSize(
      kModifiedPartWidth +
          metrics.horizontalAdvance(QStringLiteral("No files selected, 100,000 files total")) + 16,
      (kLeastRows + 1) * (metrics.height() + 4) + kStatusBarHeight);
  Arrange(kClientWidth, kClientHeight);
  SetFocusedControl(list_view_);

  open_list_dialog_.filter = GetFileListFilter(true, true);
  open_list_dialog_.file_must_exist = true;
  save_list_dialog_.filter = GetFileListFilter(true, false);
  save_list_dialog_.default_extension = kFileListExtension;
  save_list_dialog_.overwrite_prompt = true;
  add_images_dialog_.title = "Add";
  add_images_dialog_.multiple_selection = true;
  add_images_dialog_.file_must_exist = true;
  add_images_dialog_.filter = GetOpenFilter(true, true, true);
  ListChanged(false);
}

std::vector<MenuEntry> CFileListForm::GetMenuTable() const {
  using E = MenuEntry;
  return {
      {E::kPopup, "&File", 0},
      {E::kItem, "&New", kFileListNew},
      {E::kItem, "&Open...", kFileListOpen},
      {E::kItem, "&Save...", kFileListSave},
      {E::kSeparator, "", 0},
      {E::kItem, "&Add...", kFileListAddList},
      {E::kSeparator, "", 0},
      {E::kItem, "&Exit", kFileListExit},
      {E::kEnd, "", 0},
      {E::kPopup, "&Edit", 0},
      {E::kItem, "A&dd...", kFileListAddImages},
      {E::kItem, "Add di&rectory...", kFileListAddDirectory},
      {E::kItem, "&New entry...", kFileListNewEntry},
      {E::kItem, "&Edit entry...", kFileListEditEntries},
      {E::kItem, "De&lete", kFileListDelete},
      {E::kSeparator, "", 0},
      {E::kItem, "Move &up", kFileListMoveUp},
      {E::kItem, "Move do&wn", kFileListMoveDown},
      {E::kSeparator, "", 0},
      {E::kItem, "Clear finger &id", kFileListClearFingerId},
      {E::kSeparator, "", 0},
      {E::kItem, "Select &all", kFileListSelectAll},
      {E::kItem, "Select &none", kFileListSelectNone},
      {E::kSeparator, "", 0},
      {E::kItem, "&Go to...", kFileListGoTo},
      {E::kEnd, "", 0},
  };
}

std::vector<AcceleratorEntry> CFileListForm::GetAcceleratorTable() const {
  return {
      {Qt::CTRL | Qt::Key_N, kFileListNew},
      {Qt::CTRL | Qt::Key_O, kFileListOpen},
      {Qt::CTRL | Qt::Key_S, kFileListSave},
      {Qt::CTRL | Qt::Key_Insert, kFileListAddImages},
      {Qt::SHIFT | Qt::Key_Insert, kFileListAddDirectory},
      {QKeyCombination(Qt::Key_Insert), kFileListNewEntry},
      {Qt::CTRL | Qt::Key_E, kFileListEditEntries},
      {QKeyCombination(Qt::Key_Delete), kFileListDelete},
      {Qt::CTRL | Qt::Key_U, kFileListMoveUp},
      {Qt::CTRL | Qt::Key_D, kFileListMoveDown},
      {Qt::CTRL | Qt::Key_A, kFileListSelectAll},
  };
}

void CFileListForm::OnHandleCreated() {
  CForm::OnHandleCreated();
  UpdateState();
}

void CFileListForm::Arrange(int32_t width, int32_t height) {
  list_view_->SetBounds(0, 0, width, std::max(0, height - kStatusBarHeight));
  status_bar_->SetBounds(0, height - kStatusBarHeight, width, kStatusBarHeight);
}

void CFileListForm::OnResize(int32_t width, int32_t height) {
  Arrange(width, height);
}

void CFileListForm::SetList(const CFileList& list) {
  list_ = list;
  ListChanged(false);
}

FileListSelection CFileListForm::Selection() const {
  FileListSelection selection;
  for (int32_t item = list_view_->GetNextSelected(-1); item >= 0;
       item = list_view_->GetNextSelected(item)) {
    selection.push_back(item);
  }
  return selection;
}

void CFileListForm::SetSelection(const FileListSelection& selection) {
  list_view_->SelectNone();
  SelectRows(selection);
  if (!selection.empty()) list_view_->EnsureVisible(selection.front());
  UpdateState();
}

void CFileListForm::SelectRows(const FileListSelection& selection) {
  if (selection.empty() || !list_view_->HasHandle()) return;
  // One range per run of neighbouring rows, selected at once: selecting row by row would
  // cost a selection change, and a range to search, per row.
  auto* view = static_cast<QAbstractItemView*>(list_view_->Widget());
  QAbstractItemModel* model = view->model();
  const int last_column = model->columnCount() - 1;
  QItemSelection ranges;
  size_t run_start = 0;
  for (size_t i = 1; i <= selection.size(); ++i) {
    if (i < selection.size() && selection[i] == selection[i - 1] + 1) continue;
    ranges.select(model->index(selection[run_start], 0),
                  model->index(selection[i - 1], last_column));
    run_start = i;
  }
  view->selectionModel()->select(ranges, QItemSelectionModel::Select);
}

void CFileListForm::ListChanged(bool modified) {
  // Entries changed in place keep their selection.
  const bool same_rows = list_view_->ItemCount() == list_.Count();
  const FileListSelection selection = same_rows ? Selection() : FileListSelection();
  list_view_->SetItemCount(list_.Count());
  list_view_->Refresh();
  if (same_rows) SelectRows(selection);
  if (modified) modified_ = true;
  UpdateState();
}

void CFileListForm::SetModified(bool modified) {
  modified_ = modified;
  UpdateState();
}

void CFileListForm::UpdateState() {
  const FileListSelection selection = Selection();
  const FileListCommandState state = GetFileListCommandState(list_.Count(), selection);
  if (CMainMenu* menu = MainMenu(); menu != nullptr) {
    auto enable = [menu](uint16_t command, bool enabled) {
      if (CMenuItem* item = menu->FindByCommand(command); item != nullptr)
        item->SetEnabled(enabled);
    };
    enable(kFileListEditEntries, state.edit);
    if (CMenuItem* edit = menu->FindByCommand(kFileListEditEntries); edit != nullptr) {
      edit->SetCaption(state.edit_caption);
    }
    enable(kFileListDelete, state.remove);
    enable(kFileListMoveUp, state.move_up);
    enable(kFileListMoveDown, state.move_down);
    enable(kFileListClearFingerId, state.clear_finger_id);
    enable(kFileListSelectAll, state.select_all);
    enable(kFileListSelectNone, state.select_none);
  }
  status_bar_->SetPartText(0, modified_ ? "Modified" : "");
  status_bar_->SetPartText(
      1, FileListSelectionText(list_.Count(), static_cast<int32_t>(selection.size())));
}

bool CFileListForm::AskToSave() {
  if (!modified_) return true;
  switch (MessageBox("File list modified. Save changes?", "", MessageIcon::kQuestion,
                     MessageButtons::kYesNoCancel)) {
    case MessageAnswer::kYes:
      return SaveList();
    case MessageAnswer::kNo:
      return true;
    default:
      return false;
  }
}

bool CFileListForm::CanClose() {
  return AskToSave();
}

void CFileListForm::NewList() {
  if (!AskToSave()) return;
  list_.Clear();
  modified_ = false;
  ListChanged(false);
}

void CFileListForm::OpenList() {
  if (!AskToSave()) return;
  if (open_list_dialog_.Execute(this) != kDialogOk) return;
  CFileList loaded;
  if (!LoadFileList(open_list_dialog_.file_name, loaded)) {
    throw CException("Can not load from file \"" + open_list_dialog_.file_name + "\"");
  }
  list_ = std::move(loaded);
  modified_ = false;
  ListChanged(false);
}

bool CFileListForm::SaveList() {
  if (save_list_dialog_.Execute(this) != kDialogOk) return false;
  if (!SaveFileList(save_list_dialog_.file_name, list_)) {
    throw CException("Can not save to file \"" + save_list_dialog_.file_name + "\"");
  }
  SetModified(false);
  return true;
}

void CFileListForm::AddList() {
  const std::string title = open_list_dialog_.title;
  open_list_dialog_.title = "Add file list";
  const int32_t result = open_list_dialog_.Execute(this);
  open_list_dialog_.title = title;
  if (result != kDialogOk) return;
  CFileList added;
  if (!LoadFileList(open_list_dialog_.file_name, added)) {
    throw CException("Can not add from file \"" + open_list_dialog_.file_name + "\"");
  }
  list_.Append(added);
  ListChanged(true);
}

void CFileListForm::AddImages() {
  if (add_images_dialog_.Execute(this) != kDialogOk || add_images_dialog_.file_names.empty()) {
    return;
  }
  const std::vector<std::string>& names = add_images_dialog_.file_names;
  uint32_t options = kEntryModeNew | (names.size() > 1 ? kEntrySeveral : 0);
  std::string name = names.front();
  int32_t resolution = last_resolution_;
  std::string finger_id = last_finger_id_;
  if (!EditEntry(this, options, name, resolution, finger_id)) return;
  last_resolution_ = resolution;
  last_finger_id_ = finger_id;
  WaitCursor wait;
  // Every finger ID is made before the list changes, so an error adds nothing.
  CFileList added;
  for (const std::string& file : names) AddFile(added, file, resolution, finger_id);
  list_.Append(added);
  ListChanged(true);
}

void CFileListForm::AddDirectory() {
  const std::string masks = ReadableImageMasks();
  std::string folder;
  if (!ChooseFolder(this,
                    "Files with " + masks +
                        " extensions from this folder and all its subfolders will be added",
                    folder, false, true)) {
    return;
  }
  uint32_t options = kEntryModeNew | kEntrySeveral;
  int32_t resolution = last_resolution_;
  std::string finger_id = last_finger_id_;
  if (!EditEntry(this, options, folder, resolution, finger_id)) return;
  last_resolution_ = resolution;
  last_finger_id_ = finger_id;
  WaitCursor wait;
  CFileList added;
  if (dactyra::AddDirectory(added, folder, masks, resolution, finger_id) == 0) return;
  list_.Append(added);
  ListChanged(true);
}

void CFileListForm::NewEntry() {
  uint32_t options = kEntryModeNew;
  std::string name;
  int32_t resolution = last_resolution_;
  std::string finger_id = last_finger_id_;
  if (!EditEntry(this, options, name, resolution, finger_id)) return;
  last_resolution_ = resolution;
  last_finger_id_ = finger_id;
  AddFile(list_, name, resolution, finger_id);
  ListChanged(true);
}

void CFileListForm::EditEntries() {
  const FileListSelection selection = Selection();
  if (selection.empty()) return;
  const EntryEditStart start = StartEditingEntries(list_, selection);
  uint32_t options = kEntryModeEdit | (start.several ? kEntrySeveral : 0) |
                     (start.keep_resolution ? kEntryKeepResolution : 0) |
                     (start.keep_finger_id ? kEntryKeepFingerId : 0);
  std::string name = start.file_name;
  int32_t resolution = start.resolution;
  std::string finger_id = start.finger_id;
  if (!EditEntry(this, options, name, resolution, finger_id)) return;
  EntryEdit edit{name, resolution, finger_id, (options & kEntryKeepResolution) != 0,
                 (options & kEntryKeepFingerId) != 0};
  ApplyEntryEdit(list_, selection, edit);
  if (!edit.keep_resolution) last_resolution_ = resolution;
  if (!edit.keep_finger_id) last_finger_id_ = finger_id;
  ListChanged(true);
}

void CFileListForm::GoTo() {
  try {
    const FileListSelection selection = Selection();
    std::string number = IntToText(selection.empty() ? 0 : selection.front() + 1);
    if (!InputText(this, "Go to", "Entry number:", number)) return;
    SetSelection({EntryIndexFromText(number, list_.Count())});
  } catch (const CException& error) {
    MessageBox(error.Message(), "Go to", MessageIcon::kError);
  }
}

void CFileListForm::RunCommand(FileListCommand command) {
  switch (command) {
    case kFileListNew:
      return NewList();
    case kFileListOpen:
      return OpenList();
    case kFileListSave:
      SaveList();
      return;
    case kFileListAddList:
      return AddList();
    case kFileListExit:
      return Close();
    case kFileListAddImages:
      return AddImages();
    case kFileListAddDirectory:
      return AddDirectory();
    case kFileListNewEntry:
      return NewEntry();
    case kFileListEditEntries:
      return EditEntries();
    case kFileListDelete:
      if (Selection().empty()) return;
      RemoveEntries(list_, Selection());
      list_view_->SelectNone();
      return ListChanged(true);
    case kFileListMoveUp:
    case kFileListMoveDown: {
      const FileListSelection selection = Selection();
      const FileListCommandState state = GetFileListCommandState(list_.Count(), selection);
      const bool up = command == kFileListMoveUp;
      if (up ? !state.move_up : !state.move_down) return;
      const FileListSelection moved =
          up ? MoveEntriesUp(list_, selection) : MoveEntriesDown(list_, selection);
      ListChanged(true);
      return SetSelection(moved);
    }
    case kFileListClearFingerId:
      if (Selection().empty()) return;
      ClearFingerIds(list_, Selection());
      return ListChanged(true);
    case kFileListSelectAll:
      list_view_->SelectAll();
      return UpdateState();
    case kFileListSelectNone:
      list_view_->SelectNone();
      return UpdateState();
    case kFileListGoTo:
      return GoTo();
  }
}

void CFileListForm::OnCommand(int32_t id, int32_t code, CControl* control) {
  if (code == kCommandMenu || code == kCommandAccelerator) {
    RunCommand(static_cast<FileListCommand>(id));
  } else if (control == list_view_ && code == kCommandSelectionChanged) {
    UpdateState();
  }
}

void ShowFileListEditor(CForm* owner) {
  auto form = std::make_unique<CFileListForm>();
  if (owner != nullptr) form->SetParent(owner);
  form->ShowModal();
}

}  // namespace dactyra
