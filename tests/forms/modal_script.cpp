#include "tests/forms/modal_script.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace dactyra::test {
namespace {

constexpr int kPollMilliseconds = 5;
}  // namespace

ModalScript::ModalScript(int give_up_ms) : give_up_ms_(give_up_ms) {}

ModalScript::~ModalScript() {
  for (auto& timer : timers_) timer->stop();
}

ModalScript& ModalScript::Then(std::function<bool()> ready, std::function<void()> action) {
  steps_.push_back(Step{std::move(ready), std::move(action)});
  return *this;
}

ModalScript& ModalScript::OnBox(QMessageBox::StandardButton answer) {
  return Then(
      [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr && box != last_box_ && box->isVisible();
      },
      [this, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        last_box_ = box;
        box_texts.push_back(box->text().toStdString());
        box_captions.push_back(box->windowTitle().toStdString());
        QAbstractButton* button = box->button(answer);
        if (button == nullptr) {
          ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
          box->reject();
          return;
        }
        button->click();
      });
}

ModalScript& ModalScript::OnFileDialog(const std::string& file_name) {
  return Then(
      [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
      },
      [file_name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (file_name.empty()) {
          dialog->reject();
          return;
        }
        dialog->selectFile(QString::fromStdString(file_name));
        static_cast<QDialog*>(dialog)->accept();
      });
}

void ModalScript::Start() {
  if (!steps_.empty()) Arm(0);
  auto watchdog = std::make_unique<QTimer>();
  watchdog->setSingleShot(true);
  QObject::connect(watchdog.get(), &QTimer::timeout, [this] {
    if (Finished()) return;
    ADD_FAILURE() << "step " << next_ << " of the script never found its window";
    next_ = steps_.size();
    auto* closer = new QTimer;
    QObject::connect(closer, &QTimer::timeout, closer, [closer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        closer->deleteLater();
        return;
      }
      modal->close();
    });
    closer->start(kPollMilliseconds);
  });
  // The windows are closed so that the test fails instead of waiting for ever.
  watchdog->start(give_up_ms_);
  timers_.push_back(std::move(watchdog));
}

void ModalScript::Arm(size_t index) {
  auto timer = std::make_unique<QTimer>();
  QTimer* raw = timer.get();
  QObject::connect(raw, &QTimer::timeout, [this, raw, index] {
    if (next_ != index || !steps_[index].ready()) return;
    raw->stop();
    ++next_;
    if (index + 1 < steps_.size()) Arm(index + 1);
    steps_[index].action();
  });
  raw->start(kPollMilliseconds);
  timers_.push_back(std::move(timer));
}

std::string ShownStatusText(const CControl& status_bar) {
  std::string text;
  bool first = true;
  for (QLabel* label : status_bar.Widget()->findChildren<QLabel*>()) {
    if (!first) text += "|";
    first = false;
    text += label->text().toStdString();
  }
  return text;
}

std::vector<CControl*> TabCycle(CForm& form) {
  std::vector<CControl*> cycle;
  CControl* first = form.FocusedControl();
  if (first == nullptr) return cycle;
  cycle.push_back(first);
  // More stops than any form has: a cycle that never closes shows as a long one.
  constexpr int kMostStops = 64;
  for (int step = 0; step < kMostStops; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    CControl* now = form.FocusedControl();
    if (now == first) break;
    cycle.push_back(now);
  }
  return cycle;
}

}  // namespace dactyra::test
