#include "forms/file_list_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>
#include <cstdio>

#include "forms/file_list_entry_form.h"
#include "tests/forms/modal_script.h"
#include "ui/input_form.h"

namespace dactyra {
namespace {

using test::ModalScript;

CFileList ThreeEntries() {
  CFileList list;
  list.Add(CFileListEntry("/d/1_1.tif", 500, "one"));
  list.Add(CFileListEntry("/d/1_2.tif", 500, "one"));
  list.Add(CFileListEntry("/d/2_1.tif", 250, "two"));
  return list;
}

// The editor on three entries, run modally: the script's steps act on it.
class FileListFormTest : public ::testing::Test {
 protected:
  void Run(ModalScript& script) {
    script.Start();
    form_.ShowModal();
    EXPECT_TRUE(script.Finished());
  }
  // Ends the editor, answering the save prompt with No when the list was changed.
  static void CloseWithoutSaving(ModalScript& script) {
    script.OnForm<CFileListForm>([](CFileListForm& form) { form.Close(); });
  }

  CFileListForm form_;
};

TEST_F(FileListFormTest, SeveralEntriesKeepTheirOwnResolutions) {
  form_.SetList(ThreeEntries());
  ModalScript script;
  script
      .OnForm<CFileListForm>([](CFileListForm& form) {
        form.SetSelection({0, 1, 2});
        form.RunCommand(kFileListEditEntries);
      })
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) {
        EXPECT_EQ(form.GetText(), "Edit entries");
        EXPECT_EQ(form.ResolutionEdit().GetText(), "");
        EXPECT_EQ(form.FingerIdEdit().GetText(), "");
        form.FingerIdEdit().SetText("$(Left(NameNoExt, 1))");
        form.OkButton().Click();
      })
      .OnForm<CFileListForm>([](CFileListForm& form) {
        const CFileList& list = form.List();
        EXPECT_EQ(list[0], CFileListEntry("/d/1_1.tif", 500, "1"));
        EXPECT_EQ(list[1], CFileListEntry("/d/1_2.tif", 500, "1"));
        EXPECT_EQ(list[2], CFileListEntry("/d/2_1.tif", 250, "2"));
        EXPECT_EQ(test::ShownStatusText(form.StatusBar()),
                  "Modified|3 files selected, 3 files total");
        form.SetModified(false);
        form.Close();
      });
  Run(script);
}

TEST_F(FileListFormTest, OneEntryKeepsItsFingerIdTextUnexpanded) {
  form_.SetList(ThreeEntries());
  ModalScript script;
  script
      .OnForm<CFileListForm>([](CFileListForm& form) {
        form.SetSelection({1});
        form.RunCommand(kFileListEditEntries);
      })
      .OnForm<CFileListEntryForm>([](CFileListEntryForm& form) {
        EXPECT_EQ(form.GetText(), "Edit entry");
        EXPECT_EQ(form.ResolutionEdit().GetText(), "500");
        form.FingerIdEdit().SetText("$(NameNoExt)");
        form.OkButton().Click();
      })
      .OnForm<CFileListForm>([](CFileListForm& form) {
        EXPECT_EQ(form.List()[1].finger_id, "$(NameNoExt)");
        form.SetModified(false);
        form.Close();
      });
  Run(script);
}

TEST_F(FileListFormTest, GoToRefusesNumbersOutsideTheList) {
  form_.SetList(ThreeEntries());
  struct Case {
    const char* typed;
    const char* box;  // null: no box, entry selected
  } const cases[] = {
      {"0", "Entry number out of bounds"}, {"4", "Entry number out of bounds"}, {"2", nullptr}};
  ModalScript script;
  for (const Case& c : cases) {
    script
        .OnForm<CFileListForm>([](CFileListForm& form) {
          form.SetSelection({2});
          form.RunCommand(kFileListGoTo);
        })
        .OnForm<CInputForm>([c](CInputForm& input) {
          EXPECT_EQ(input.GetText(), "Go to");
          EXPECT_EQ(input.Edit().GetText(), "3");
          input.Edit().SetText(c.typed);
          input.OkButton().Click();
        });
    if (c.box != nullptr) script.OnBox(QMessageBox::Ok);
  }
  script.OnForm<CFileListForm>([](CFileListForm& form) {
    EXPECT_EQ(form.Selection(), FileListSelection{1});
    form.Close();
  });
  Run(script);
  ASSERT_EQ(script.box_texts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(script.box_texts[i], "Entry number out of bounds");
    EXPECT_EQ(script.box_captions[i], "Go to");
  }
}

TEST_F(FileListFormTest, SavePromptsAnswers) {
  const std::string path = "/tmp/file_list_form_test_" + std::to_string(::getpid()) + ".arcfl";
  form_.SetList(ThreeEntries());
  ModalScript script;
  script
      .OnForm<CFileListForm>([](CFileListForm& form) {
        form.SetSelection({2});
        form.RunCommand(kFileListDelete);
        EXPECT_TRUE(form.IsModified());
        form.Close();
      })
      // Cancel: the editor stays open and modified.
      .OnBox(QMessageBox::Cancel)
      .OnForm<CFileListForm>([](CFileListForm& form) {
        EXPECT_TRUE(form.IsModified());
        form.RunCommand(kFileListNew);
      })
      // No on New: the list is dropped unsaved.
      .OnBox(QMessageBox::No)
      .OnForm<CFileListForm>([](CFileListForm& form) {
        EXPECT_EQ(form.List().Count(), 0);
        EXPECT_FALSE(form.IsModified());
        form.SetList(ThreeEntries());
        form.SetSelection({0});
        form.RunCommand(kFileListMoveDown);
        form.Close();
      })
      // Yes: saved, then closed.
      .OnBox(QMessageBox::Yes)
      .OnFileDialog(path);
  Run(script);
  EXPECT_EQ(script.box_texts, std::vector<std::string>(3, "File list modified. Save changes?"));
  EXPECT_EQ(script.box_captions[0], "DactyraDemo");
  CFileList saved;
  ASSERT_TRUE(LoadFileList(path, saved));
  ASSERT_EQ(saved.Count(), 3);
  EXPECT_EQ(saved[0].file_name, "/d/1_2.tif");
  EXPECT_EQ(saved[1].file_name, "/d/1_1.tif");
  std::remove(path.c_str());
}

TEST_F(FileListFormTest, KeysOfTheMenuWinOverTheTablesOwn) {
  form_.SetList(ThreeEntries());
  ModalScript script;
  script.OnForm<CFileListForm>([](CFileListForm& form) {
    QWidget* table = form.ListView().Widget();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.Selection(), (FileListSelection{0, 1, 2}));
    EXPECT_EQ(test::ShownStatusText(form.StatusBar()), "|3 files selected, 3 files total");
    form.SetSelection({1});
    QTest::keyClick(table, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(form.List()[0].file_name, "/d/1_2.tif");
    EXPECT_EQ(form.Selection(), FileListSelection{0});
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(form.List().Count(), 2);
    EXPECT_EQ(test::ShownStatusText(form.StatusBar()), "Modified|No files selected, 2 files total");
    form.SetModified(false);
    form.Close();
  });
  Run(script);
}

TEST_F(FileListFormTest, MenuFollowsTheSelection) {
  form_.SetList(ThreeEntries());
  ModalScript script;
  script.OnForm<CFileListForm>([](CFileListForm& form) {
    CMainMenu* menu = form.MainMenu();
    ASSERT_NE(menu, nullptr);
    CMenuItem* edit = menu->FindByCommand(kFileListEditEntries);
    form.SetSelection({});
    EXPECT_FALSE(edit->IsEnabled());
    form.SetSelection({0, 2});
    EXPECT_TRUE(edit->IsEnabled());
    EXPECT_EQ(edit->Caption(), "&Edit entries...");
    EXPECT_FALSE(menu->FindByCommand(kFileListMoveUp)->IsEnabled());
    EXPECT_FALSE(menu->FindByCommand(kFileListMoveDown)->IsEnabled());
    EXPECT_EQ(menu->FindByCommand(kFileListDelete)->Shortcut(),
              MakeShortcutKey(QKeyCombination(Qt::Key_Delete)));
    form.Close();
  });
  Run(script);
}

// Names of one folder differ at their end: the "Filename" column cuts them in the middle so
// that each file's own name shows; "Resolution" stands centred, the finger ID at the left.
TEST_F(FileListFormTest, ColumnsShowTheFileNamesEndAndACentredResolution) {
  CFileList list;
  list.Add(CFileListEntry("/work/shared/data/fvc2002/DB1_B/101_1.tif", 500, "101"));
  form_.SetList(list);
  ModalScript script;
  script.OnForm<CFileListForm>([](CFileListForm& form) {
    auto* view = static_cast<QAbstractItemView*>(form.ListView().Widget());
    QAbstractItemModel* model = view->model();
    struct Column {
      int column;
      Qt::TextElideMode cut;
      Qt::Alignment alignment;
    } const columns[] = {{0, Qt::ElideRight, Qt::AlignLeft},
                         {1, Qt::ElideRight, Qt::AlignHCenter},
                         {2, Qt::ElideMiddle, Qt::AlignLeft}};
    for (const Column& c : columns) {
      SCOPED_TRACE(c.column);
      const QModelIndex cell = model->index(0, c.column);
      const auto alignment =
          static_cast<Qt::Alignment>(model->data(cell, Qt::TextAlignmentRole).toInt());
      EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, c.alignment);
      const auto header = static_cast<Qt::Alignment>(
          model->headerData(c.column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
      EXPECT_EQ(header & Qt::AlignHorizontal_Mask, c.alignment);
      // The cell as the view paints it, too narrow for its text, against a plain delegate's
      // painting with the expected cut.
      QStyleOptionViewItem option;
      option.initFrom(view);
      option.rect = QRect(0, 0, 60, 20);
      option.textElideMode = Qt::ElideRight;  // the view's own
      QImage painted(60, 20, QImage::Format_ARGB32);
      painted.fill(Qt::white);
      {
        QPainter painter(&painted);
        view->itemDelegate()->paint(&painter, option, cell);
      }
      QStyledItemDelegate plain;
      option.textElideMode = c.cut;
      QImage expected(60, 20, QImage::Format_ARGB32);
      expected.fill(Qt::white);
      {
        QPainter painter(&expected);
        plain.paint(&painter, option, cell);
      }
      EXPECT_EQ(painted, expected);
    }
    form.Close();
  });
  Run(script);
}

}  // namespace
}  // namespace dactyra
