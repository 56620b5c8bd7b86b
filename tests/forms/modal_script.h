// Drives modal windows in tests: a list of steps, each waiting until its window is the one
// on top (a form of a type, a message box, a file dialog) and then acting on it. A step may
// open the next window itself and block in its loop; the next step runs inside that loop.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"

namespace dactyra::test {

class ModalScript {
 public:
  // A script that has not finished after give_up_ms has met a window it did not expect.
  explicit ModalScript(int give_up_ms = 20000);
  ~ModalScript();

  // A step of its own: the action runs once ready() holds (polled in whatever loop runs).
  ModalScript& Then(std::function<bool()> ready, std::function<void()> action);

  template <typename Form>
  ModalScript& OnForm(std::function<void(Form&)> action) {
    return Then(
        [] {
          auto* form = dynamic_cast<Form*>(InnermostModalForm());
          return form != nullptr && form->HasHandle() &&
                 QApplication::activeModalWidget() == form->Widget();
        },
        [action] { action(*dynamic_cast<Form*>(InnermostModalForm())); });
  }
  // Answers the next message box with the button; its text and caption are kept.
  ModalScript& OnBox(QMessageBox::StandardButton answer);
  // Chooses the file in the next file dialog (an empty name cancels it).
  ModalScript& OnFileDialog(const std::string& file_name);

  // Starts waiting for the first step; call before the code that opens the first window.
  void Start();
  bool Finished() const { return next_ >= steps_.size(); }

  std::vector<std::string> box_texts;
  std::vector<std::string> box_captions;

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> action;
  };
  void Arm(size_t index);

  std::vector<Step> steps_;
  std::vector<std::unique_ptr<QTimer>> timers_;
  size_t next_ = 0;
  int give_up_ms_;
  QPointer<QWidget> last_box_;
};

// The texts the status bar shows now, its parts joined by "|".
std::string ShownStatusText(const CControl& status_bar);

// Presses Tab in an active form until the focus is back where it started: the controls in
// the order they had it, the start first.
std::vector<CControl*> TabCycle(CForm& form);

}  // namespace dactyra::test
