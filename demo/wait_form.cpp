/*
 * Shows a modal window sized to its text while a worker thread runs. The constructor makes the
 * window's dispatcher the thread's owner, the first show resumes the thread, and its end message
 * closes the window. The destructor waits for a started thread to stop, then restores the previous
 * owner.
 */
#include "demo/wait_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <thread>

#include "base/exception.h"
#include "ui/static_controls.h"
#include "ui/thread_dispatcher.h"

namespace dactyra {
namespace {

constexpr int32_t kMargin = 16;
constexpr int32_t kMinWidth = 150;
constexpr int32_t kMinHeight = 70;

}  // namespace

CWaitForm::CWaitForm(CGUIThread& thread, const std::string& text) : thread_(thread) {
  SetText("Please wait");
  SetMaximizeBox(false);
  SetMinimizeBox(false);
  SetDialogFrame(true);
  SetPositionMode(FormPosition::kCenterParent);
  const QRect extent =
      QFontMetrics(QApplication::font()).boundingRect(QString::fromStdString(text));
  // A text 100 pixels wide needs 132 with its margins and gets the minimum of 150; one of 200 gets
  // 232.
  const int32_t width = std::max(extent.width() + 2 * kMargin, kMinWidth);
  const int32_t height = std::max(extent.height() + 2 * kMargin, kMinHeight);
  SetClientSize(width, height);
  label_ = new CLabel;
  label_->SetAlignment(CLabel::Alignment::kCenter);
  label_->SetNoPrefix(true);
  label_->SetText(text);
  label_->SetBounds(0, (height - extent.height()) / 2, width, extent.height() + 2);
  AddControl(label_);
  dispatcher_ = std::make_unique<CQtThreadDispatcher>(
      [this](const ThreadMessage& message) { return HandleMessage(message); });
  previous_owner_ = thread_.Owner();
  thread_.SetOwner(dispatcher_.get());
}

CWaitForm::~CWaitForm() {
  // Never wait for the worker before its end message: it may be sending to us meanwhile.
  if (started_) {
    while (!ended_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    while (thread_.IsRunning()) std::this_thread::yield();
  }
  thread_.SetOwner(previous_owner_);
}

void CWaitForm::OnFirstShow() {
  if (started_) return;
  started_ = true;
  thread_.Resume();
}

intptr_t CWaitForm::HandleMessage(const ThreadMessage& message) {
  if (ThreadFinishedMessage::Ends(message, thread_)) {
    // Set before EndModal because CanClose refuses until then. The destructor's loop also waits
    // for this flag, possibly when the form is no longer modal.
    ended_ = true;
    if (IsModal()) EndModal(kModalResultOk);
  }
  return 0;
}

void RunInWaitForm(CForm* owner, CGUIThread& thread, const std::string& text) {
  // Checked before the form exists, since its constructor would already take the running thread
  // from its owner.
  if (thread.IsRunning()) throw CException("Thread running");
  auto form = std::make_unique<CWaitForm>(thread, text);
  if (owner != nullptr) form->SetParent(owner);
  form->ShowModal();
}

}  // namespace dactyra
