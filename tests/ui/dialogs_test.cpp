// Dialogs: filters written "description|masks" become Qt's, a file dialog remembers its
// filter choice and matches masks in either case, and the input form answers OK and Escape.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "ui/dialogs.h"
#include "ui/input_form.h"
#include "ui_test_support.h"

namespace dactyra::test {
namespace {

TEST(DialogsTest, FilterTextBecomesQtNameFilters) {
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"Bitmap files|*.bmp", {"Bitmap files (*.bmp)"}},
      {"All supported (*.bmp;*.tif)|*.bmp;*.tif|Bitmap files (*.bmp)|*.bmp",
       {"All supported (*.bmp *.tif)", "Bitmap files (*.bmp)"}},
      {"File lists|*.arcfl|All files|*.*", {"File lists (*.arcfl)", "All files (*.*)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

// Runs the action on the next file dialog that comes up.
class FileDialogWatcher {
 public:
  explicit FileDialogWatcher(std::function<void(QFileDialog&)> action) {
    QObject::connect(&timer_, &QTimer::timeout, [this, action] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog == handled_) return;
      handled_ = dialog;
      action(*dialog);
    });
    timer_.start(5);
  }

 private:
  QPointer<QFileDialog> handled_;
  QTimer timer_;
};

bool ListShows(QFileDialog& dialog, const QString& name) {
  auto* list = dialog.findChild<QListView*>("listView");
  if (list == nullptr) return false;
  QAbstractItemModel* model = list->model();
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row) {
    if (model->index(row, 0, root).data().toString() == name) return true;
  }
  return false;
}

TEST(DialogsTest, OpenDialogRemembersTheFilterAndMatchesEitherCase) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const char* name : {"X.BMP", "y.tif"}) {
    QFile file(QDir(folder.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  COpenFileDialog dialog;
  dialog.filter = "All supported|*.bmp;*.tif|Bitmap files|*.bmp|TIFF files|*.tif";
  dialog.initial_directory = folder.path().toStdString();
  bool upper_case_shown = false;
  std::string first_filter;
  {
    FileDialogWatcher watcher([&](QFileDialog& shown) {
      first_filter = shown.selectedNameFilter().toStdString();
      shown.selectNameFilter("Bitmap files (*.bmp)");
      upper_case_shown = QTest::qWaitFor([&] { return ListShows(shown, "X.BMP"); });
      shown.selectFile("X.BMP");
      static_cast<QDialog&>(shown).accept();
    });
    ASSERT_EQ(dialog.Execute(nullptr), kDialogOk);
  }
  EXPECT_EQ(first_filter, "All supported (*.bmp *.tif)");
  EXPECT_TRUE(upper_case_shown);
  EXPECT_EQ(dialog.filter_index, 1);
  EXPECT_EQ(dialog.file_name, QDir(folder.path()).filePath("X.BMP").toStdString());
  EXPECT_EQ(dialog.file_names, std::vector<std::string>{dialog.file_name});
  // The next use starts on the chosen entry; a cancel changes nothing.
  std::string next_filter;
  FileDialogWatcher again([&](QFileDialog& shown) {
    next_filter = shown.selectedNameFilter().toStdString();
    shown.reject();
  });
  EXPECT_EQ(dialog.Execute(nullptr), kDialogCancel);
  EXPECT_EQ(next_filter, "Bitmap files (*.bmp)");
  EXPECT_EQ(dialog.filter_index, 1);
}

TEST(DialogsTest, InputTextAnswersOkAndEscape) {
  struct Case {
    const char* name;
    std::function<void(CInputForm&)> action;
    bool result;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"typed and Enter",
       [](CInputForm& form) {
         auto* edit = form.Edit().Widget();
         QTest::keyClicks(edit, "2");
         QTest::keyClick(edit, Qt::Key_Return);
       },
       true, "old2"},
      {"typed and Escape",
       [](CInputForm& form) {
         QTest::keyClicks(form.Edit().Widget(), "2");
         QTest::keyClick(form.Edit().Widget(), Qt::Key_Escape);
       },
       false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedForm owner;
    std::string value = "old";
    bool result = false;
    owner.on_first_show = [&] {
      QTimer::singleShot(0, [&] {
        auto* form = dynamic_cast<CInputForm*>(InnermostModalForm());
        if (form != nullptr && QTest::qWaitForWindowActive(form->Widget())) {
          static_cast<QLineEdit*>(form->Edit().Widget())->end(false);
          c.action(*form);
        }
      });
      result = InputText(&owner, "Finger ID", "Finger ID of the image:", value);
      owner.EndModal(kModalResultOk);
    };
    owner.ShowModal();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace dactyra::test
