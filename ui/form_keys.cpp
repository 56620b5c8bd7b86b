/*
 * Filters the application's events so that a key press inside a modal form's windows can become a
 * menu command or a press of the default or cancel button before the target widget sees it. The
 * filter works for the innermost modal loop and leaves keys alone when there is none. A focus
 * change is matched to the form that owns the window, scrolled into view there and recorded
 * through ControlFocused. Form code is called inside GuardedCall, because an exception must not
 * travel through Qt's event dispatch.
 */
#include "ui/form_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "ui/error_reporting.h"
#include "ui/form.h"
#include "ui/form_window.h"

namespace dactyra {
namespace {

// A read-only edit has no use for Enter, so the key is left to the form's default button. Null,
// which HandleKey passes when nothing has the focus, gives false.
bool WantsEnter(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  // A focused push button clicks itself.
  return qobject_cast<const QPushButton*>(widget) != nullptr;
}

}  // namespace

// Watches the application's key presses and focus changes for the forms: shortcuts of the
// menus first, then Enter and Escape, then the widgets.
class FormKeyRouter : public QObject {
 public:
  static void Install() {
    static FormKeyRouter* router = nullptr;
    if (router != nullptr || qApp == nullptr) return;
    router = new FormKeyRouter(qApp);
    qApp->installEventFilter(router);
    QObject::connect(qApp, &QApplication::focusChanged, router,
                     [](QWidget*, QWidget* now) { FocusMoved(now); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    // A key press not taken by a widget travels up to its parents: look at it once.
    if (event == last_event_ && type == last_type_ && widget->isAncestorOf(last_widget_)) {
      return false;
    }
    // Noted before the form lookups, so the same event is recognised when Qt sends it on to a
    // parent. A widget is not its own ancestor, so a new press on the same widget is looked at
    // even if its event reuses the address.
    last_event_ = event;
    last_type_ = type;
    last_widget_ = widget;
    CForm* loop_form = InnermostModalForm();
    if (loop_form == nullptr) return false;
    CForm* form = loop_form->FindFormByHandle(widget->window());
    if (form == nullptr) return false;  // a message box, a file dialog, a popup
    auto& key_event = *static_cast<QKeyEvent*>(event);
    // A child form without a menu of its own answers to the shortcuts of the modal form it belongs
    // to.
    CMainMenu* menu = form->MainMenu() != nullptr ? form->MainMenu() : loop_form->MainMenu();
    if (type == QEvent::ShortcutOverride) {
      // Keep Qt's own shortcuts away from our accelerators: the key comes as a key press.
      const ShortcutKey key = ShortcutKeyOf(key_event);
      if (menu != nullptr && key != 0 && menu->FindByShortcut(key) != nullptr) {
        event->accept();
        return true;
      }
      return false;
    }
    bool taken = false;
    GuardedCall([&] {
      taken = (menu != nullptr && menu->Form() != nullptr && menu->TranslateKey(key_event)) ||
              form->HandleDialogKey(key_event, widget);
    });
    return taken;
  }

 private:
  explicit FormKeyRouter(QObject* parent) : QObject(parent) {}

  static void FocusMoved(QWidget* now) {
    if (now == nullptr) return;
    for (CForm* form : WindowedForms()) {
      if (form->Widget() != now->window()) continue;
      static_cast<FormWidget*>(form->Widget())->ShowFocused(now);
      // The focus may sit on an inner part of a control, so climb until a widget belongs to one.
      for (QWidget* w = now; w != nullptr && w != form->Widget(); w = w->parentWidget()) {
        if (CControl* control = form->FindDescendantByHandle(w)) {
          GuardedCall([&] { form->ControlFocused(control); });
          return;
        }
      }
      GuardedCall([&] { form->ControlFocused(nullptr); });
      return;
    }
  }

  const QEvent* last_event_ = nullptr;
  QEvent::Type last_type_ = QEvent::None;
  // Turns null if the widget is deleted between two events, and the ancestor test is then false.
  QPointer<QWidget> last_widget_;
};

void InstallFormKeyRouter() {
  FormKeyRouter::Install();
}

bool CForm::HandleKey(QKeyEvent& event) {
  if (menu_ && menu_->TranslateKey(event)) return true;
  return HandleDialogKey(event, QApplication::focusWidget());
}

bool CForm::HandleDialogKey(QKeyEvent& event, const QWidget* target) {
  const int key = event.key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  // Shift is not tested, so Shift+Enter still counts as Enter.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
  if (enter && WantsEnter(target)) return false;
  if (enter) {
    OnDefaultKey();
  } else {
    OnCancelKey();
  }
  return true;
}

}  // namespace dactyra
