#include "ui/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "base/exception.h"
#include "ui/application.h"
#include "ui/message_box_size.h"

namespace dactyra {

namespace {

// Forms with a window, and the forms whose modal loops run (innermost last).
std::vector<CForm*>& WindowedForms() {
  static std::vector<CForm*> forms;
  return forms;
}

std::vector<CForm*>& ModalForms() {
  static std::vector<CForm*> forms;
  return forms;
}

// Before the window system has framed any window of the program its frame is unknown: a
// title bar and thin borders are assumed, in the screen's pixels (a window system draws its
// frames without the program's scaling).
constexpr double kGuessedBorder = 4;
constexpr double kGuessedTitleBar = 28;

// The frame the window system puts around a window: its own once it has one, else the
// largest of the shown windows', else the guess.
QMargins FrameOf(const QWidget* widget) {
  if (const QWindow* window = widget->windowHandle(); window != nullptr && window->isVisible()) {
    const QMargins own = window->frameMargins();
    if (!own.isNull()) return own;
  }
  QMargins largest;
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible()) continue;
    const QMargins m = window->frameMargins();
    largest =
        QMargins(std::max(largest.left(), m.left()), std::max(largest.top(), m.top()),
                 std::max(largest.right(), m.right()), std::max(largest.bottom(), m.bottom()));
  }
  if (!largest.isNull()) return largest;
  const double ratio = widget->screen() != nullptr ? widget->screen()->devicePixelRatio() : 1;
  const int border = static_cast<int>(std::ceil(kGuessedBorder / ratio));
  return QMargins(border, static_cast<int>(std::ceil(kGuessedTitleBar / ratio)), border, border);
}

// The part of the screen windows may take (without panels and docks): the screen of the
// owner's window, else of the form's own, else the primary one. Invalid without a screen.
QRect AvailableArea(const CForm& form) {
  QScreen* screen = nullptr;
  if (const CForm* parent = form.ParentForm(); parent != nullptr && parent->HasHandle()) {
    screen = parent->Widget()->screen();
  }
  if (screen == nullptr && form.HasHandle()) screen = form.Widget()->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Room kept around a control scrolled into view.
constexpr int kFocusMargin = 8;

int MenuBarHeight(const QWidget* window) {
  const auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  return bar != nullptr ? bar->sizeHint().height() : 0;
}

bool WantsEnter(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  // A focused push button clicks itself.
  return qobject_cast<const QPushButton*>(widget) != nullptr;
}

}  // namespace

CForm* InnermostModalForm() {
  return ModalForms().empty() ? nullptr : ModalForms().back();
}

// The top-level window of a form: its close box, activation and first show go to the form;
// the menu bar sits above the client area that holds the controls. The client area scrolls
// when the window is smaller than the least the form's layout needs (a screen too small).
class FormWidget : public QWidget {
 public:
  FormWidget(CForm* form, QWidget* parent) : QWidget(parent, Qt::Window), form_(form) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own in Tab order.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    client_ = new QWidget;
    scroll_->setWidget(client_);
    layout_->addWidget(scroll_);
  }

  QWidget* Client() const { return client_; }
  void SetMenuBar(QMenuBar* bar) { layout_->setMenuBar(bar); }
  // Scrolls a control that got the focus into view, all of it (Qt's own way shows an edit's
  // text cursor only); once more when the events waiting now are done, since a window just
  // shown may not have laid out its scroll area yet.
  void ShowFocused(QWidget* widget) {
    if (!client_->isAncestorOf(widget)) return;
    ScrollTo(widget);
    QPointer<QWidget> focused = widget;
    QTimer::singleShot(0, scroll_, [this, focused] {
      if (focused != nullptr && focused->hasFocus()) ScrollTo(focused);
    });
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The close is handled as a message of its own: the form may destroy this window then.
    event->ignore();
    CForm* form = form_;
    QTimer::singleShot(0, form->Bridge(), [form] { GuardedCall([form] { form->HandleClose(); }); });
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) {
      const bool active = isActiveWindow();
      GuardedCall([&] { form_->HandleActivation(active); });
    }
    QWidget::changeEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (!form_->first_show_done_) {
      form_->first_show_done_ = true;
      CForm* form = form_;
      QTimer::singleShot(0, form->Bridge(),
                         [form] { GuardedCall([form] { form->HandleFirstShow(); }); });
    }
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    form_->x_ = x();
    form_->y_ = y();
  }

 private:
  void ScrollTo(QWidget* widget) {
    const QRect shown(widget->mapTo(client_, QPoint(0, 0)), widget->size());
    scroll_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + kFocusMargin,
                           shown.height() / 2 + kFocusMargin);
  }

  CForm* form_;
  QVBoxLayout* layout_;
  QScrollArea* scroll_;
  QWidget* client_;
};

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
    last_event_ = event;
    last_type_ = type;
    last_widget_ = widget;
    CForm* loop_form = InnermostModalForm();
    if (loop_form == nullptr) return false;
    CForm* form = loop_form->FindFormByHandle(widget->window());
    if (form == nullptr) return false;  // a message box, a file dialog, a popup
    auto& key_event = *static_cast<QKeyEvent*>(event);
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
  QPointer<QWidget> last_widget_;
};

CForm::CForm() {
  SetBounds(0, 0, 300, 200);
  Show(false);
}

CForm::~CForm() {
  while (!child_forms_.empty()) delete child_forms_.back();
  DestroyHandle();
  if (CForm* parent = ParentForm()) parent->RemoveForm(this);
  if (menu_) menu_->DetachFromForm();
}

CForm* CForm::ParentForm() const {
  return dynamic_cast<CForm*>(Parent());
}

void CForm::SetParent(CControl* parent) {
  if (parent != nullptr && dynamic_cast<CForm*>(parent) == nullptr) {
    throw CException("Form parent must be a form");
  }
  if (parent == Parent()) return;
  if (CForm* old = ParentForm()) old->RemoveForm(this);
  if (parent != nullptr) static_cast<CForm*>(parent)->AddForm(this);
}

void CForm::AddForm(CForm* form) {
  if (form == nullptr) throw CException("Can not add a NULL form");
  if (form->Parent() != nullptr) throw CException("Form already has a parent");
  child_forms_.push_back(form);
  form->parent_ = this;
}

void CForm::RemoveForm(CForm* form) {
  const auto found = std::find(child_forms_.begin(), child_forms_.end(), form);
  if (found == child_forms_.end()) return;
  form->DestroyHandle();
  form->parent_ = nullptr;
  child_forms_.erase(found);
}

CForm* CForm::FindFormByHandle(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (Widget() == widget) return this;
  for (CForm* child : child_forms_) {
    if (CForm* found = child->FindFormByHandle(widget)) return found;
  }
  return nullptr;
}

void CForm::SetMaximizeBox(bool on) {
  maximize_box_ = on;
  RecreateHandle();
}

void CForm::SetMinimizeBox(bool on) {
  minimize_box_ = on;
  RecreateHandle();
}

void CForm::SetDialogFrame(bool on) {
  dialog_frame_ = on;
  RecreateHandle();
}

void CForm::SetToolWindow(bool on) {
  tool_window_ = on;
  RecreateHandle();
}

void CForm::RecreateHandle() {
  if (!HasHandle()) return;
  const bool shown = Widget()->isVisible();
  DestroyHandle();
  CreateHandle();
  if (shown) Widget()->show();
}

void CForm::SetClientSize(int32_t width, int32_t height) {
  SetBounds(X(), Y(), width, height);
}

void CForm::SetMinimumClientSize(int32_t width, int32_t height) {
  minimum_client_width_ = std::max(width, 0);
  minimum_client_height_ = std::max(height, 0);
  if (HasHandle()) FitWindow(FrameOf(Widget()), false, QPoint());
}

QWidget* CForm::CreateWidget(QWidget* parent) {
  QWidget* owner = nullptr;
  if (CForm* parent_form = ParentForm()) owner = parent_form->Widget();
  (void)parent;
  auto* widget = new FormWidget(this, owner);
  client_ = widget->Client();
  return widget;
}

void CForm::CreateHandle() {
  if (HasHandle()) return;
  FormKeyRouter::Install();
  CControl::CreateHandle();
  WindowedForms().push_back(this);
  for (CForm* child : child_forms_) {
    if (child->IsVisible()) {
      child->CreateHandle();
      child->Widget()->show();
    }
  }
}

void CForm::OnHandleCreated() {
  auto* widget = static_cast<FormWidget*>(Widget());
  const std::vector<MenuEntry> table = GetMenuTable();
  if (!table.empty()) {
    auto menu = std::make_unique<CMainMenu>(table);
    menu->LoadAccelerators(GetAcceleratorTable());
    // With the window there, this makes the menu bar too.
    SetMainMenu(menu.release());
  } else if (menu_) {
    widget->SetMenuBar(menu_->CreateMenuBar(widget));
  }
  // A window with an owner is a dialog of it: the window system keeps it over the owner
  // and gives it no taskbar entry of its own.
  Qt::WindowFlags flags = widget->parentWidget() != nullptr ? Qt::Dialog : Qt::Window;
  flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tool_window_) flags |= Qt::Tool;
  if (minimize_box_ && !dialog_frame_) flags |= Qt::WindowMinimizeButtonHint;
  if (maximize_box_ && !dialog_frame_) flags |= Qt::WindowMaximizeButtonHint;
  if (dialog_frame_) flags |= Qt::MSWindowsFixedSizeDialogHint;
  widget->setWindowFlags(flags);
  if (modal_) widget->setWindowModality(Qt::ApplicationModal);
  PlaceWindow();
}

void CForm::PlaceWindow() {
  QWidget* widget = Widget();
  if (widget == nullptr) return;
  const QMargins frame = FrameOf(widget);
  QPoint at;
  bool move = true;
  switch (position_mode_) {
    case FormPosition::kStored:
    case FormPosition::kSystemSize:
      at = QPoint(X(), Y());
      break;
    case FormPosition::kCenterParent: {
      QRect over = AvailableArea(*this);
      if (CForm* parent = ParentForm(); parent != nullptr && parent->HasHandle()) {
        over = parent->Widget()->frameGeometry();
      }
      const QSize framed = QSize(Width(), Height() + MenuBarHeight(widget))
                               .grownBy(frame)
                               .boundedTo(AvailableArea(*this).size());
      at = QPoint(over.x() + (over.width() - framed.width()) / 2,
                  over.y() + (over.height() - framed.height()) / 2);
      break;
    }
    default:
      move = false;
      break;
  }
  FitWindow(frame, move, at);
}

void CForm::FitWindow(const QMargins& frame, bool move, QPoint at) {
  QWidget* widget = Widget();
  const int32_t menu_height = MenuBarHeight(widget);
  const QRect area = AvailableArea(*this);
  const QSize room =
      area.isValid() ? area.size().shrunkBy(frame) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QSize wanted(Width(), Height() + menu_height);
  QSize outer = wanted.boundedTo(room);
  // Cut in one direction, the window makes room for the scroll bar of that direction.
  const int bar = widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (outer.height() < wanted.height())
    outer.rwidth() = std::min(outer.width() + bar, room.width());
  if (outer.width() < wanted.width())
    outer.rheight() = std::min(outer.height() + bar, room.height());
  // A fixed layout keeps its size inside the window; a resizable one shrinks to its least.
  const QSize least = dialog_frame_ ? QSize(Width(), Height())
                                    : QSize(minimum_client_width_, minimum_client_height_);
  static_cast<FormWidget*>(widget)->Client()->setMinimumSize(least);
  if (dialog_frame_) {
    widget->setFixedSize(outer);
  } else {
    widget->setMinimumSize(QSize(least.width(), least.height() + menu_height).boundedTo(room));
    if (position_mode_ != FormPosition::kSystem && position_mode_ != FormPosition::kSystemSize) {
      widget->resize(outer);
    }
  }
  if (!move) return;
  if (area.isValid()) {
    // The frame's corner, so that the whole frame is inside the area.
    const QSize framed = outer.grownBy(frame);
    at.setX(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - framed.width())));
    at.setY(
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - framed.height())));
  }
  widget->move(at);
}

void CForm::OnHandleDestroying() {
  if (menu_) menu_->MenuBarDestroyed();
  WindowedForms().erase(std::remove(WindowedForms().begin(), WindowedForms().end(), this),
                        WindowedForms().end());
}

void CForm::DestroyHandle() {
  if (!HasHandle()) return;
  for (CForm* child : child_forms_) child->DestroyHandle();
  active_ = false;
  CControl::DestroyHandle();
  client_ = nullptr;
}

void CForm::ApplyText() {
  Widget()->setWindowTitle(QString::fromStdString(GetText()));
}

void CForm::Show(bool visible) {
  if (modal_ && !visible) throw CException("Can not hide a modal form");
  CControl::Show(visible);
  if (visible) {
    CreateHandle();
    Widget()->show();
    Widget()->raise();
    Widget()->activateWindow();
    if (focused_ != nullptr && focused_->CanFocus()) focused_->Widget()->setFocus();
  } else if (HasHandle()) {
    Widget()->hide();
    // Not from inside one of the window's own events: the window goes after them.
    QPointer<QObject> bridge = Bridge();
    QTimer::singleShot(0, bridge, [this] {
      if (!IsVisible()) DestroyHandle();
    });
  }
}

void CForm::OnVisibleChanged() {
  CControl::OnVisibleChanged();
}

void CForm::OnEnabledChanged() {
  CControl::OnEnabledChanged();
}

void CForm::OnChildChanged(CControl* control) {
  if (focused_ != nullptr && !Contains(focused_)) {
    focused_ = nullptr;
    OnFocusChanged();
  }
  CControl::OnChildChanged(control);
}

void CForm::SetMainMenu(CMainMenu* menu) {
  if (menu == menu_.get()) return;
  if (menu != nullptr) menu->AttachToForm(this);
  if (menu_) {
    menu_->MenuBarDestroyed();
    menu_->DetachFromForm();
  }
  menu_.reset(menu);
  if (auto* widget = static_cast<FormWidget*>(Widget()); widget != nullptr) {
    if (auto* old_bar = widget->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      delete old_bar;
    }
    if (menu_) widget->SetMenuBar(menu_->CreateMenuBar(widget));
  }
}

void CForm::SetFocusedControl(CControl* control) {
  if (control == focused_ && (control == nullptr || !HasHandle() || control->HasFocus())) return;
  if (control != nullptr && (control == this || !Contains(control))) {
    throw CException("Form does not contain the control");
  }
  if (!HasHandle()) {
    focused_ = control;
    OnFocusChanged();
    return;
  }
  if (control == nullptr) {
    Widget()->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!control->CanFocus()) throw CException("Can not focus a control");
  control->Widget()->setFocus(Qt::OtherFocusReason);
  ControlFocused(control);
}

void CForm::ControlFocused(CControl* control) {
  if (control == nullptr) {
    // The form's own window got the focus: hand it on to the recorded control.
    if (focused_ != nullptr && focused_->CanFocus()) {
      focused_->Widget()->setFocus(Qt::OtherFocusReason);
    } else if (focused_ != nullptr) {
      focused_ = nullptr;
      OnFocusChanged();
    }
    return;
  }
  if (control == focused_) return;
  focused_ = control;
  OnFocusChanged();
}

void CForm::ForgetUnfocusable() {
  if (focused_ == nullptr) return;
  for (const CControl* c = focused_; c != nullptr && c != this; c = c->Parent()) {
    if (!c->IsVisible() || !c->IsEnabled()) {
      focused_ = nullptr;
      OnFocusChanged();
      return;
    }
  }
}

int32_t CForm::ShowModal() {
  if (modal_) throw CException("Form is already showing modal");
  if (HasHandle() && Widget()->isVisible()) throw CException("Can not show modal - form visible");
  modal_result_ = 0;
  close_pending_ = false;
  modal_ = true;
  ModalForms().push_back(this);
  QEventLoop loop;
  loop_ = &loop;
  auto finish = [this] {
    loop_ = nullptr;
    ModalForms().erase(std::find(ModalForms().begin(), ModalForms().end(), this));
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
    if (modal_result_ == 0 || close_pending_) loop.exec(QEventLoop::DialogExec);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return modal_result_;
}

void CForm::EndModal(int32_t result) {
  if (!modal_) return;
  modal_result_ = result;
  close_pending_ = true;
  Close();
}

void CForm::Close() {
  QObject* bridge = Bridge();
  if (bridge == nullptr) return;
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
  if (modal_result_ == 0) modal_result_ = kModalResultClosed;
  bool can_close = false;
  try {
    can_close = CanClose();
    if (can_close) OnClose();
  } catch (...) {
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

void CForm::HandleActivation(bool active) {
  if (active == active_) return;
  active_ = active;
  OnActivateChanged();
}

void CForm::HandleFirstShow() {
  OnFirstShow();
}

void CForm::RunCommand(int32_t id, int32_t code, CControl* control) {
  GuardedCall([&] { OnCommand(id, code, control); });
}

bool CForm::HandleKey(QKeyEvent& event) {
  if (menu_ && menu_->TranslateKey(event)) return true;
  return HandleDialogKey(event, QApplication::focusWidget());
}

bool CForm::HandleDialogKey(QKeyEvent& event, const QWidget* target) {
  const int key = event.key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
  if (enter && WantsEnter(target)) return false;
  if (enter) {
    OnDefaultKey();
  } else {
    OnCancelKey();
  }
  return true;
}

BoxAnswer CForm::MessageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                            BoxButtons buttons) {
  std::string title = caption;
  if (title.empty() && GetApplication() != nullptr) title = GetApplication()->Name();
  QMessageBox box(Widget());
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case BoxIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case BoxIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case BoxIcon::kNone:
      break;
  }
  switch (buttons) {
    case BoxButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case BoxButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case BoxButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case BoxButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  FitMessageBox(box);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::kYes;
    case QMessageBox::No:
      return BoxAnswer::kNo;
    case QMessageBox::Cancel:
      return BoxAnswer::kCancel;
    default:
      return buttons == BoxButtons::kOk         ? BoxAnswer::kOk
             : buttons == BoxButtons::kOkCancel ? BoxAnswer::kOk
                                                : BoxAnswer::kCancel;
  }
}

}  // namespace dactyra
