// A form shown modally: its nested event loop, entered on the stack of modal loops, and the
// closing rules that end it.
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "base/exception.h"
#include "ui/error_reporting.h"
#include "ui/form.h"

namespace dactyra {
namespace {

// The form's place on the stack of modal loops: errors raised while it is innermost are
// shown over its window.
class FormLoop final : public IModalLoop {
 public:
  explicit FormLoop(CForm& form) : form_(form) {}
  CForm* Form() const override { return &form_; }
  QWidget* ErrorBoxOwner() const override { return form_.Widget(); }

 private:
  CForm& form_;
};

}  // namespace

int32_t CForm::ShowModal() {
  if (modal_) throw CException("Form is already showing modal");
  if (HasHandle() && Widget()->isVisible()) throw CException("Can not show modal - form visible");
  modal_result_ = 0;
  close_pending_ = false;
  modal_ = true;
  const FormLoop form_loop(*this);
  EnterModalLoop(form_loop);
  QEventLoop loop;
  loop_ = &loop;
  // Undoes the setup on both ways out, the normal and the thrown one. loop_ is cleared first, so
  // nothing that runs while the window goes can reach a loop that has ended.
  auto finish = [this, &form_loop] {
    loop_ = nullptr;
    LeaveModalLoop(form_loop);
    modal_ = false;
    CControl::Show(false);
    DestroyHandle();
  };
  try {
    CControl::Show(true);
    CreateHandle();
    QWidget* widget = Widget();
    widget->setWindowModality(Qt::ApplicationModal);
    widget->show();
    widget->raise();
    widget->activateWindow();
    if (focused_ != nullptr && focused_->CanFocus()) focused_->Widget()->setFocus();
    // EndModal called during the setup leaves a result with its close still pending; the loop must
    // run so that the queued HandleClose can ask CanClose. If that close is already through, the
    // loop is skipped, since nothing would be left to end it.
    if (modal_result_ == 0 || close_pending_) loop.exec(QEventLoop::DialogExec);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return modal_result_;
}

// EndModal(kModalResultOk) stores 1 and marks the close pending. If CanClose then refuses,
// HandleClose puts the result back to 0 and the loop goes on.
void CForm::EndModal(int32_t result) {
  if (!modal_) return;
  modal_result_ = result;
  close_pending_ = true;
  Close();
}

void CForm::Close() {
  QObject* bridge = Bridge();
  if (bridge == nullptr) return;
  // Queued, so the handler that asked for the close returns before the window is destroyed; the
  // call is dropped if the bridge goes first.
  QTimer::singleShot(0, bridge, [this] { GuardedCall([this] { HandleClose(); }); });
}

void CForm::HandleClose() {
  if (!modal_) {
    if (CForm* parent = ParentForm(); parent != nullptr && parent->HasHandle()) {
      parent->Widget()->raise();
      parent->Widget()->activateWindow();
    }
    Show(false);
    return;
  }
  // Set before CanClose, so CanClose and OnClose can already read the result.
  if (modal_result_ == 0) modal_result_ = kModalResultClosed;
  bool can_close = false;
  try {
    can_close = CanClose();
    if (can_close) OnClose();
  } catch (...) {
    // An exception counts as a refusal: the form stays open and can be closed again.
    close_pending_ = false;
    modal_result_ = 0;
    throw;
  }
  close_pending_ = false;
  if (!can_close) modal_result_ = 0;
  FinishModalIfDone();
}

void CForm::FinishModalIfDone() {
  if (loop_ != nullptr && modal_result_ != 0 && !close_pending_) loop_->exit(0);
}

}  // namespace dactyra
