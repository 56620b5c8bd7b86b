#include "filelists/file_list_editing.h"

#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "filelists/entry_input.h"

namespace dactyra {
namespace {

CFileList ListOf(const std::vector<std::string>& names) {
  CFileList list;
  for (const std::string& name : names) list.Add(CFileListEntry("/d/" + name + ".tif", 500, name));
  return list;
}

std::string Order(const CFileList& list) {
  std::string order;
  for (int32_t i = 0; i < list.Count(); ++i) order += list[i].finger_id;
  return order;
}

TEST(FileListEditing, CommandStateFollowsTheSelection) {
  struct Case {
    int32_t count;
    FileListSelection selected;
    bool edit, move_up, move_down, select_all;
    const char* edit_caption;
    const char* status;
  } const cases[] = {
      {0, {}, false, false, false, false, "&Edit entry...", "No files selected, 0 files total"},
      {3, {}, false, false, false, true, "&Edit entry...", "No files selected, 3 files total"},
      {3, {0}, true, false, true, true, "&Edit entry...", "1 file selected, 3 files total"},
      {3, {1, 2}, true, true, false, true, "&Edit entries...", "2 files selected, 3 files total"},
      {3,
       {0, 1, 2},
       true,
       false,
       false,
       false,
       "&Edit entries...",
       "3 files selected, 3 files total"},
      {21, {4}, true, true, true, true, "&Edit entry...", "1 file selected, 21 file total"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const FileListCommandState state = GetFileListCommandState(c.count, c.selected);
    EXPECT_EQ(state.edit, c.edit);
    EXPECT_EQ(state.remove, c.edit);
    EXPECT_EQ(state.clear_finger_id, c.edit);
    EXPECT_EQ(state.select_none, c.edit);
    EXPECT_EQ(state.move_up, c.move_up);
    EXPECT_EQ(state.move_down, c.move_down);
    EXPECT_EQ(state.select_all, c.select_all);
    EXPECT_EQ(state.edit_caption, c.edit_caption);
    EXPECT_EQ(FileListSelectionText(c.count, static_cast<int32_t>(c.selected.size())), c.status);
  }
}

TEST(FileListEditing, MovesKeepTheSelectionOnTheMovedEntries) {
  struct Case {
    bool up;
    FileListSelection selected;
    const char* order;
    FileListSelection after;
  } const cases[] = {
      {true, {1, 2}, "bcade", {0, 1}},  {true, {1, 3}, "badce", {0, 2}},
      {true, {0, 2}, "abcde", {0, 2}},  // already at the start: nothing moves
      {false, {2, 3}, "abecd", {3, 4}}, {false, {0, 2}, "badce", {1, 3}},
      {false, {4}, "abcde", {4}},
  };
  for (const Case& c : cases) {
    CFileList list = ListOf({"a", "b", "c", "d", "e"});
    const FileListSelection after =
        c.up ? MoveEntriesUp(list, c.selected) : MoveEntriesDown(list, c.selected);
    EXPECT_EQ(Order(list), c.order);
    EXPECT_EQ(after, c.after) << c.order;
  }
}

TEST(FileListEditing, RemoveAndClearActOnTheSelectedEntriesOnly) {
  CFileList list = ListOf({"a", "b", "c", "d", "e"});
  RemoveEntries(list, {0, 2, 4});
  EXPECT_EQ(Order(list), "bd");
  ClearFingerIds(list, {1});
  EXPECT_EQ(list[0].finger_id, "b");
  EXPECT_EQ(list[1].finger_id, "");
  EXPECT_EQ(list[1].file_name, "/d/d.tif");
}

TEST(FileListEditing, SeveralEntriesWithDifferentResolutionsKeepTheirOwn) {
  CFileList list;
  list.Add(CFileListEntry("/d/1_1.tif", 500, "x"));
  list.Add(CFileListEntry("/d/1_2.tif", 500, "x"));
  list.Add(CFileListEntry("/d/2_1.tif", 250, "x"));
  const EntryEditStart start = StartEditingEntries(list, {0, 1, 2});
  EXPECT_TRUE(start.several);
  EXPECT_TRUE(start.keep_resolution);
  EXPECT_FALSE(start.keep_finger_id);

  EntryEdit edit;
  edit.keep_resolution = true;
  edit.finger_id_text = "$(NameNoExt)";
  ApplyEntryEdit(list, {0, 1, 2}, edit);
  EXPECT_EQ(list[0].resolution, 500);
  EXPECT_EQ(list[2].resolution, 250);
  // Several entries: each its own ID evaluated from its file name.
  EXPECT_EQ(list[0].finger_id, "1_1");
  EXPECT_EQ(list[2].finger_id, "2_1");
}

TEST(FileListEditing, OneEntryStoresTheFingerIdTextUnexpanded) {
  CFileList list = ListOf({"a", "b"});
  EntryEdit edit{"/d/new.tif", 1000, "$(NameNoExt)", false, false};
  ApplyEntryEdit(list, {1}, edit);
  EXPECT_EQ(list[1], CFileListEntry("/d/new.tif", 1000, "$(NameNoExt)"));
}

TEST(FileListEditing, FailingFingerIdLeavesEveryEntryAsItWas) {
  CFileList list = ListOf({"a", "b"});
  const CFileList before = list;
  EntryEdit edit{"", 300, "$(Left(Name, x))", false, false};
  EXPECT_THROW(ApplyEntryEdit(list, {0, 1}, edit), CException);
  EXPECT_EQ(list[0], before[0]);
  EXPECT_EQ(list[1], before[1]);
}

TEST(FileListEditing, EntryNumbersOutsideTheListAreRefused) {
  EXPECT_EQ(EntryIndexFromText("1", 12), 0);
  EXPECT_EQ(EntryIndexFromText(" 12 ", 12), 11);
  for (const char* text : {"0", "13", "-1", "99999999999"}) {
    try {
      EntryIndexFromText(text, 12);
      ADD_FAILURE() << text;
    } catch (const CException& error) {
      if (std::string(text) != "99999999999") {
        EXPECT_EQ(error.Message(), "Entry number out of bounds") << text;
      }
    }
  }
  EXPECT_THROW(EntryIndexFromText("two", 12), CException);
}

TEST(EntryInput, CaptionsAndNameTexts) {
  EXPECT_EQ(EntryFormCaption(kEntryModeIdentify | kEntrySeveral), "Identify");
  EXPECT_EQ(EntryFormCaption(kEntryModeEnroll), "Enroll");
  EXPECT_EQ(EntryFormCaption(kEntryModeNew), "New entry");
  EXPECT_EQ(EntryFormCaption(kEntryModeEdit | kEntrySeveral), "Edit entries");
  EXPECT_EQ(EntryNameText(kEntrySeveral, "/d"), "/d ...");
  EXPECT_EQ(EntryNameText(kEntrySeveral, ""), "...");
  EXPECT_EQ(EntryNameText(kEntryModeEdit, "/d/a.tif"), "/d/a.tif");
  EXPECT_TRUE(IsEntryNameEditable(kEntryModeNew));
  EXPECT_FALSE(IsEntryNameEditable(kEntryModeNew | kEntrySeveral));
  EXPECT_FALSE(IsEntryNameEditable(kEntryModeNew | kEntryScannerSource));
}

TEST(EntryInput, ChecksInOrderWithTheBoxAtFault) {
  struct Case {
    uint32_t options;
    const char* name;
    const char* resolution;
    const char* finger_id;
    EntryField field;
    const char* message;
  } const cases[] = {
      {kEntryModeNew, "", "500", "x", EntryField::kName, "Please specify file name"},
      {kEntryModeNew, "a.tif", "", "x", EntryField::kResolution, "Please specify resolution"},
      {kEntryModeEdit | kEntrySeveral, "", "", "x", EntryField::kResolution,
       "Please specify resolution"},
      {kEntryModeEdit | kEntrySeveral | kEntryKeepResolution, "", "", "x", EntryField::kNone, ""},
      {kEntryModeNew, "a.tif", "25x", "x", EntryField::kResolution,
       "Resolution have to be an integer value"},
      {kEntryModeNew, "a.tif", "0", "x", EntryField::kResolution,
       "Resolution have to be greater than zero"},
      {kEntryModeNew | kEntryScannerSource, "Scanner\\1", "", "x", EntryField::kNone, ""},
      {kEntryModeNew, "a.tif", "500", "$(Nam", EntryField::kFingerId,
       "Error processing finger id:\nOpening bracket without closing bracket after macro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const EntryCheck check = CheckEntryInput(c.options, c.name, c.resolution, c.finger_id);
    EXPECT_EQ(check.field, c.field);
    EXPECT_EQ(check.message, c.message);
  }
  EXPECT_EQ(CheckEntryInput(kEntryModeNew, "a.tif", " 569 ", "x").resolution, 569);
}

TEST(EntryInput, PreviewShowsTheValueOrTheError) {
  EXPECT_EQ(FingerIdPreview("$(NameNoExt)", "/d/1_2.tif", kFileContext), "1_2");
  EXPECT_EQ(FingerIdPreview("$(Nam", "/d/1_2.tif", kFileContext),
            "Error: Opening bracket without closing bracket after macro");
}

}  // namespace
}  // namespace dactyra
