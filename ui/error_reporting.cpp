#include "ui/error_reporting.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/message_box_size.h"

namespace dactyra {
namespace {

std::string& BoxCaption() {
  static std::string caption;
  return caption;
}

std::vector<const IModalLoop*>& ModalLoops() {
  static std::vector<const IModalLoop*> loops;
  return loops;
}

}  // namespace

const std::string& DefaultBoxCaption() {
  return BoxCaption();
}

void SetDefaultBoxCaption(const std::string& caption) {
  BoxCaption() = caption;
}

void EnterModalLoop(const IModalLoop& loop) {
  ModalLoops().push_back(&loop);
}

void LeaveModalLoop(const IModalLoop& loop) {
  std::vector<const IModalLoop*>& loops = ModalLoops();
  loops.erase(std::find(loops.begin(), loops.end(), &loop));
}

CForm* InnermostModalForm() {
  return ModalLoops().empty() ? nullptr : ModalLoops().back()->Form();
}

void ShowErrorBoxOver(QWidget* owner, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(DefaultBoxCaption()),
                  QString::fromStdString(message), QMessageBox::Ok, owner);
  FitMessageBox(box);
  box.exec();
}

void ReportError(const std::string& message) {
  if (qApp == nullptr) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  if (ModalLoops().empty()) {
    ShowErrorBoxOver(nullptr, message);
    return;
  }
  // The box waits until the event being handled is over, then shows over the innermost form.
  QPointer<QWidget> owner = ModalLoops().back()->ErrorBoxOwner();
  QTimer::singleShot(0, qApp, [owner, message] { ShowErrorBoxOver(owner.data(), message); });
}

}  // namespace dactyra
