/*
 * Builds a form's window as a menu bar over a scroll area holding the client widget, and passes
 * window events on to the form. Closing and the first show are queued with a zero timer on the
 * form's bridge, so they run after Qt has finished with the event behind them; activation and
 * moves are passed on at once.
 */
#include "ui/form_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/error_reporting.h"
#include "ui/form.h"

namespace dactyra {
namespace {

// Room kept around a control scrolled into view.
constexpr int kFocusMargin = 8;

}  // namespace

std::vector<CForm*>& WindowedForms() {
  static std::vector<CForm*> forms;
  return forms;
}

FormWidget::FormWidget(CForm* form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Not a stop of its own in Tab order.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The client widget grows with the window; scroll bars appear once the window is smaller than
  // the minimum size FitWindow gives the client.
  scroll_->setWidgetResizable(true);
  client_ = new QWidget;
  scroll_->setWidget(client_);
  layout_->addWidget(scroll_);
}

void FormWidget::SetMenuBar(QMenuBar* bar) {
  layout_->setMenuBar(bar);
}

void FormWidget::ShowFocused(QWidget* widget) {
  if (!client_->isAncestorOf(widget)) return;
  ScrollTo(widget);
  QPointer<QWidget> focused = widget;
  // With scroll_ as context the call is dropped if the window goes first. The focus may have moved
  // on by then, so it is checked again.
  QTimer::singleShot(0, scroll_, [this, focused] {
    if (focused != nullptr && focused->hasFocus()) ScrollTo(focused);
  });
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // The close is handled as a message of its own: the form may destroy this window then.
  event->ignore();
  CForm* form = form_;
  QTimer::singleShot(0, form->Bridge(), [form] { GuardedCall([form] { form->HandleClose(); }); });
}

void FormWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    GuardedCall([&] { form_->HandleActivation(active); });
  }
  QWidget::changeEvent(event);
}

void FormWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!form_->first_show_done_) {
    // Set before the call is queued, so another show event in the meantime queues nothing.
    form_->first_show_done_ = true;
    CForm* form = form_;
    QTimer::singleShot(0, form->Bridge(),
                       [form] { GuardedCall([form] { form->HandleFirstShow(); }); });
  }
}

void FormWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Written straight to the fields, since going through the bounds setters could place the window
  // again in the middle of a move.
  form_->x_ = x();
  form_->y_ = y();
}

void FormWidget::ScrollTo(QWidget* widget) {
  const QRect shown(widget->mapTo(client_, QPoint(0, 0)), widget->size());
  // The margins count from the centre: a control 100 wide and 20 high gets 58 and 18, which leaves
  // 8 pixels around it.
  scroll_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + kFocusMargin,
                         shown.height() / 2 + kFocusMargin);
}

}  // namespace dactyra
