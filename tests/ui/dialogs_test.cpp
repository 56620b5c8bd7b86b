// Dialogs: filters written "description|masks" become Qt's, a file dialog remembers its
// filter choice and matches masks in either case, and the input form answers OK and Escape.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/ui_test_support.h"
#include "ui/dialogs.h"
#include "ui/input_form.h"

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

// Runs the action on a file dialog while one is up (again, should the dialog not close yet:
// its folder is read on a thread of its own).
class FileDialogWatcher {
 public:
  explicit FileDialogWatcher(std::function<void(QFileDialog&, bool first)> action) {
    QObject::connect(&timer_, &QTimer::timeout, [this, action] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || busy_) return;
      busy_ = true;
      action(*dialog, calls_++ == 0);
      busy_ = false;
    });
    timer_.start(5);
  }

 private:
  int calls_ = 0;
  bool busy_ = false;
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
    FileDialogWatcher watcher([&](QFileDialog& shown, bool first) {
      if (first) {
        first_filter = shown.selectedNameFilter().toStdString();
        shown.selectNameFilter("Bitmap files (*.bmp)");
        upper_case_shown = QTest::qWaitFor([&] { return ListShows(shown, "X.BMP"); }, 30000);
      }
      // Typed, as a user would: a selection may still wait for the folder's listing.
      if (auto* name = shown.findChild<QLineEdit*>("fileNameEdit")) name->setText("X.BMP");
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
  FileDialogWatcher again([&](QFileDialog& shown, bool first) {
    if (first) next_filter = shown.selectedNameFilter().toStdString();
    shown.reject();
  });
  EXPECT_EQ(dialog.Execute(nullptr), kDialogCancel);
  EXPECT_EQ(next_filter, "Bitmap files (*.bmp)");
  EXPECT_EQ(dialog.filter_index, 1);
}

// Whether a lock of this process on the file still stands, seen through a description of
// its own: closing any descriptor of a file drops every POSIX lock the process holds on it.
bool LockStillHeld(const QString& file) {
  const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

TEST(DialogsTest, FileDialogsTellTypesByNameWithoutOpeningTheFilesTheyList) {
  struct Case {
    const char* name;
    bool save;
    const char* filter;
  };
  const Case cases[] = {
      // A database beside the program, listed with everything else.
      {"open, every file shown", false, "All files|*"},
      // Not shown, yet its type is asked for all the same.
      {"open, the file filtered out", false, "Bitmap files|*.bmp"},
      {"save", true, "Bitmap files|*.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString shown_file = QDir(folder.path()).filePath("shown.bmp");
    const QString locked_file = QDir(folder.path()).filePath("records.db");
    for (const QString& name : {shown_file, locked_file}) {
      QFile file(name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // A header that only the content tells the type of.
      file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
    }
    const int lock_fd = ::open(locked_file.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock_fd, 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(lock_fd, F_SETLK, &lock), 0);

    std::unique_ptr<CFileDialog> dialog;
    if (c.save) {
      dialog = std::make_unique<CSaveFileDialog>();
    } else {
      dialog = std::make_unique<COpenFileDialog>();
    }
    dialog->filter = c.filter;
    dialog->initial_directory = folder.path().toStdString();
    bool listed = false;
    {
      FileDialogWatcher watcher([&](QFileDialog& shown, bool first) {
        if (first) {
          listed = QTest::qWaitFor([&] { return ListShows(shown, "shown.bmp"); }, 30000);
          // Drawn as a user sees it, icons and types asked for; then the folder's reader
          // thread is given time to finish.
          for (QAbstractItemView* view : shown.findChildren<QAbstractItemView*>()) view->grab();
          QTest::qWait(200);
        }
        shown.reject();
      });
      EXPECT_EQ(dialog->Execute(nullptr), kDialogCancel);
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(LockStillHeld(locked_file));
    ::close(lock_fd);
  }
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
        if (form != nullptr && QTest::qWaitForWindowActive(form->Widget(), 30000)) {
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

// A message box is as wide as its caption and its longest line need, as far as the screen
// allows, and its text scrolls when it is taller than the screen: Qt sized a box by its text
// alone and wrapped every line past half the screen.
TEST(DialogsTest, MessageBoxesFitTheirCaptionAndText) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QFontMetrics metrics(QApplication::font());
  std::string aligned;
  for (int row = 0; row < 6; ++row) {
    aligned += "Left(s, n) - if n > 0, returns at most n characters from the left of s, row " +
               std::to_string(row) + "\n\tif n < 0, returns s without them\n";
  }
  std::string tall;
  for (int row = 0; row < 200; ++row) tall += "line " + std::to_string(row) + "\n";
  const std::string wide(3000 / std::max(metrics.horizontalAdvance('x'), 1), 'x');
  struct Case {
    const char* name;
    std::string caption;
    std::string text;
  } const cases[] = {
      {"a short text under a long caption", "Help on finger id field of the entry form", "OK?"},
      {"aligned lines wider than half the screen", "Help", aligned},
      {"a text taller than the screen", "Help", tall},
      {"a line wider than the screen", "Help", wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedForm owner;
    QRect box_frame;
    QRect ok_frame;
    int label_width = 0;
    owner.on_first_show = [&] {
      MessageBoxWatcher watcher([&](QMessageBox& box) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        box_frame = box.frameGeometry();
        QAbstractButton* ok = box.button(QMessageBox::Ok);
        ok_frame = QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size());
        label_width = box.findChild<QLabel*>("qt_msgbox_label")->width();
        ok->click();
      });
      owner.MessageBox(c.text, c.caption, MessageIcon::kInformation);
      owner.EndModal(kModalResultOk);
    };
    owner.ShowModal();
    EXPECT_TRUE(area.contains(box_frame));
    EXPECT_TRUE(QRect(QPoint(0, 0), box_frame.size()).contains(ok_frame)) << "OK can be reached";
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Beside the caption a title bar holds an icon and its buttons.
    EXPECT_GE(box_frame.width(),
              QFontMetrics(bold).horizontalAdvance(QString::fromStdString(c.caption)) + 100);
    const int widest = metrics
                           .boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs,
                                         QString::fromStdString(c.text))
                           .width();
    if (widest < area.width() / 2 + 200) {
      EXPECT_GE(label_width, widest) << "no line is broken";
    }
  }
}

// The folder chooser's instruction stands inside its window, whose caption stays short.
TEST(DialogsTest, FolderChooserShowsItsInstructionInside) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string instruction =
      "Files with *.bmp;*.png;*.tif extensions from this folder and all its subfolders will be "
      "added";
  struct Case {
    const char* name;
    bool choose;
  } const cases[] = {{"chosen", true}, {"cancelled", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.path().toStdString();
    std::string shown_instruction;
    std::string caption;
    bool result = !c.choose;
    ScriptedForm owner;
    owner.on_first_show = [&] {
      QTimer poll;
      QElapsedTimer waiting;
      waiting.start();
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (window == nullptr || window->objectName() != "folderWindow") {
          if (waiting.elapsed() < 20000) return;
          // Some other window came up: the test fails instead of waiting for ever.
          poll.stop();
          ADD_FAILURE() << "no folder chooser came up";
          if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            other->reject();
          }
          return;
        }
        poll.stop();
        caption = window->windowTitle().toStdString();
        if (auto* label = window->findChild<QLabel*>("folderInstruction");
            label != nullptr && label->isVisible()) {
          shown_instruction = label->text().toStdString();
        }
        auto* dialog = window->findChild<QFileDialog*>("folderDialog");
        if (c.choose) {
          static_cast<QDialog*>(dialog)->accept();
        } else {
          dialog->reject();
        }
      });
      poll.start(5);
      result = ChooseFolder(&owner, instruction, path, false, true);
      owner.EndModal(kModalResultOk);
    };
    owner.ShowModal();
    EXPECT_EQ(result, c.choose);
    EXPECT_EQ(shown_instruction, instruction);
    EXPECT_EQ(caption, "Choose folder");
    EXPECT_EQ(path, folder.path().toStdString()) << "the folder it started in";
  }
}

}  // namespace
}  // namespace dactyra::test
