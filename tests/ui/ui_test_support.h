// Helpers for driving forms in tests: a form whose first show runs a script, and a watcher
// that answers the next message box.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/form.h"

namespace dactyra::test {

// A form that runs a script once it is shown and records the commands it receives.
class ScriptedForm : public CForm {
 public:
  std::function<void()> on_first_show;
  std::function<void(int32_t id, int32_t code, CControl* control)> on_command;
  std::function<bool()> can_close = [] { return true; };
  std::vector<std::pair<int32_t, int32_t>> commands;  // (id, code)
  int32_t closes = 0;
  std::vector<MenuEntry> menu_table;
  std::vector<AcceleratorEntry> accelerators;

 protected:
  std::vector<MenuEntry> GetMenuTable() const override { return menu_table; }
  std::vector<AcceleratorEntry> GetAcceleratorTable() const override { return accelerators; }
  void OnFirstShow() override {
    // Keys and focus need the active window, which the window system gives a moment later.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Widget()));
    if (on_first_show) on_first_show();
  }
  void OnCommand(int32_t id, int32_t code, CControl* control) override {
    commands.emplace_back(id, code);
    if (on_command) on_command(id, code, control);
  }
  bool CanClose() override { return can_close(); }
  void OnClose() override { ++closes; }
};

// Runs the action as soon as a message box is up; the box's text is kept.
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(std::function<void(QMessageBox&)> action)
      : action_(std::move(action)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box == handled_) return;
      handled_ = box;
      texts.push_back(box->text().toStdString());
      captions.push_back(box->windowTitle().toStdString());
      action_(*box);
    });
    timer_.start(5);
  }

  std::vector<std::string> texts;
  std::vector<std::string> captions;

 private:
  std::function<void(QMessageBox&)> action_;
  QPointer<QMessageBox> handled_;
  QTimer timer_;
};

// Runs the function once the event loop is back (inside a modal loop: when it runs).
inline void Later(std::function<void()> function) {
  QTimer::singleShot(0, qApp, std::move(function));
}

}  // namespace dactyra::test
