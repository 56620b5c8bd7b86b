#include "ui/control.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "base/exception.h"
#include "ui/control_bridge.h"
#include "ui/error_reporting.h"

namespace dactyra {

namespace {

int32_t ButtonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 0;
    case Qt::MiddleButton:
      return 1;
    case Qt::RightButton:
      return 2;
    default:
      return 3;
  }
}

// The plain widget of a control: its paint, mouse and resize events go to the control's
// handlers.
class ControlWidget : public QWidget {
 public:
  ControlWidget(CControl* control, QWidget* parent) : QWidget(parent), control_(control) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    GuardedCall([&] { ControlBridge::Paint(control_, painter); });
  }
  void mousePressEvent(QMouseEvent* event) override {
    GuardedCall([&] {
      ControlBridge::Mouse(control_, ControlBridge::kDown, ButtonNumber(event->button()),
                           event->position().toPoint());
    });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    GuardedCall([&] {
      ControlBridge::Mouse(control_, ControlBridge::kUp, ButtonNumber(event->button()),
                           event->position().toPoint());
    });
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    GuardedCall([&] {
      ControlBridge::Mouse(control_, ControlBridge::kDoubleClick, ButtonNumber(event->button()),
                           event->position().toPoint());
    });
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    GuardedCall([&] {
      ControlBridge::Mouse(control_, ControlBridge::kMove, 0, event->position().toPoint());
    });
  }

 private:
  CControl* control_;
};

}  // namespace

ControlBridge::ControlBridge(CControl* control) : control_(control) {}

bool ControlBridge::eventFilter(QObject* watched, QEvent* event) {
  bool taken = false;
  GuardedCall([&] {
    if (watched == control_->ClientWidget() && event->type() == QEvent::Resize) {
      const QSize size = static_cast<QResizeEvent*>(event)->size();
      if (control_->ClientWidget() == control_->Widget() || control_->AsForm() != nullptr) {
        control_->width_ = size.width();
        control_->height_ = size.height();
      }
      control_->OnResize(size.width(), size.height());
    } else if (watched == control_->Widget() && event->type() == QEvent::Move &&
               !control_->Widget()->isWindow()) {
      control_->x_ = control_->Widget()->x();
      control_->y_ = control_->Widget()->y();
    }
    if (watched == control_->Widget()) taken = control_->OnWidgetEvent(event);
  });
  return taken;
}

void ControlBridge::Paint(CControl* control, QPainter& painter) {
  control->OnPaint(painter);
}

void ControlBridge::Mouse(CControl* control, MouseAction action, int32_t button, QPoint at) {
  switch (action) {
    case kDown:
      control->OnMouseDown(button, at.x(), at.y());
      break;
    case kUp:
      control->OnMouseUp(button, at.x(), at.y());
      break;
    case kDoubleClick:
      control->OnDoubleClick(button, at.x(), at.y());
      break;
    case kMove:
      control->OnMouseMove(at.x(), at.y());
      break;
  }
}

CControl::CControl() = default;

CControl::~CControl() {
  while (!children_.empty()) {
    CControl* child = children_.back();
    delete child;  // the child leaves this control on its way out
  }
  DestroyHandle();
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void CControl::AddControl(CControl* child) {
  if (child == nullptr) throw CException("Can not add a NULL control");
  if (child->parent_ != nullptr) throw CException("Control already has a parent");
  children_.push_back(child);
  child->parent_ = this;
  if (HasHandle() && ClientWidget() != nullptr) child->CreateHandle();
  NotifyFormOfChild(child);
}

void CControl::RemoveControl(CControl* child) {
  const auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) return;
  child->DestroyHandle();
  child->parent_ = nullptr;
  children_.erase(found);
  NotifyFormOfChild(child);
}

void CControl::NotifyFormOfChild(CControl* child) {
  if (CControl* window = WindowControl()) window->OnChildChanged(child);
}

void CControl::SetParent(CControl* parent) {
  if (parent_ == parent) return;
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->AddControl(this);
}

bool CControl::Contains(const CControl* control) const {
  for (const CControl* c = control; c != nullptr; c = c->parent_) {
    if (c == this) return true;
  }
  return false;
}

CControl* CControl::WindowControl() {
  for (CControl* c = this; c != nullptr; c = c->parent_) {
    if (c->AsForm() != nullptr) return c;
  }
  return nullptr;
}

CForm* CControl::GetForm() {
  CControl* window = WindowControl();
  return window != nullptr ? window->AsForm() : nullptr;
}

CControl* CControl::FindDescendantByHandle(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (widget_ == widget) return this;
  for (CControl* child : children_) {
    if (CControl* found = child->FindDescendantByHandle(widget)) return found;
  }
  return nullptr;
}

QWidget* CControl::Handle() const {
  if (widget_ == nullptr) throw CException("Control handle is not allocated");
  return widget_;
}

QObject* CControl::Bridge() const {
  return bridge_;
}

QWidget* CControl::CreateWidget(QWidget* parent) {
  return new ControlWidget(this, parent);
}

void CControl::CreateHandle() {
  if (widget_ != nullptr) return;
  QWidget* parent_widget = parent_ != nullptr ? parent_->ClientWidget() : nullptr;
  creating_handle_ = true;
  try {
    widget_ = CreateWidget(parent_widget);
    bridge_ = new ControlBridge(this);
    widget_->installEventFilter(bridge_);
    if (ClientWidget() != widget_ && ClientWidget() != nullptr) {
      ClientWidget()->installEventFilter(bridge_);
    }
    QObject::connect(widget_, &QObject::destroyed, bridge_, [this] { HandleWidgetGone(); });
    ApplyGeometry();
    widget_->setEnabled(enabled_);
    if (tab_stop_) {
      widget_->setFocusPolicy(Qt::StrongFocus);
    } else if (widget_->focusPolicy() != Qt::NoFocus) {
      widget_->setFocusPolicy(Qt::ClickFocus);
    }
    if (auto* frame = qobject_cast<QFrame*>(widget_); frame != nullptr && client_edge_) {
      frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }
    ApplyText();
    OnHandleCreated();
    for (CControl* child : children_) child->CreateHandle();
    if (!widget_->isWindow()) widget_->setVisible(visible_);
  } catch (...) {
    creating_handle_ = false;
    DestroyHandle();
    throw;
  }
  creating_handle_ = false;
}

void CControl::DestroyHandle() {
  if (widget_ == nullptr) return;
  OnHandleDestroying();
  for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
    (*child)->DestroyHandle();
  }
  QWidget* widget = widget_;
  widget_ = nullptr;
  delete bridge_;
  bridge_ = nullptr;
  delete widget;
}

void CControl::HandleWidgetGone() {
  // The widget went with a parent widget: forget it and the children's.
  for (CControl* child : children_) child->HandleWidgetGone();
  widget_ = nullptr;
  if (bridge_ != nullptr) bridge_->deleteLater();
  bridge_ = nullptr;
}

void CControl::ApplyGeometry() {
  if (widget_ == nullptr || widget_->isWindow()) return;
  widget_->setGeometry(x_, y_, width_, height_);
}

void CControl::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  x_ = x;
  y_ = y;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  ApplyBounds();
}

void CControl::ApplyBounds() {
  ApplyGeometry();
}

void CControl::SetText(const std::string& text) {
  text_ = text;
  if (widget_ != nullptr) {
    ApplyText();
    OnTextChanged();
  }
}

std::string CControl::GetText() const {
  return text_;
}

void CControl::StoreText(const std::string& text) {
  text_ = text;
}

void CControl::Enable(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (widget_ != nullptr) widget_->setEnabled(enabled);
  if (CControl* window = WindowControl()) window->OnControlStateChanged();
  OnEnabledChanged();
}

void CControl::Show(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (widget_ != nullptr) widget_->setVisible(visible);
  if (CControl* window = WindowControl(); window != nullptr && window != this) {
    window->OnControlStateChanged();
  }
  OnVisibleChanged();
}

void CControl::SetTabStop(bool tab_stop) {
  tab_stop_ = tab_stop;
  if (widget_ == nullptr) return;
  if (tab_stop) {
    widget_->setFocusPolicy(Qt::StrongFocus);
  } else if (widget_->focusPolicy() != Qt::NoFocus) {
    widget_->setFocusPolicy(Qt::ClickFocus);
  }
}

void CControl::SetClientEdge(bool edge) {
  client_edge_ = edge;
  if (auto* frame = qobject_cast<QFrame*>(widget_)) {
    frame->setFrameStyle(edge ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
  }
}

bool CControl::CanFocus() const {
  if (widget_ == nullptr) return false;
  for (const CControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_ || !c->enabled_) return false;
    if (c->AsForm() != nullptr) break;
  }
  return true;
}

bool CControl::HasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return widget_ != nullptr && focus != nullptr &&
         (focus == widget_ || widget_->isAncestorOf(focus));
}

void CControl::Focus() {
  CControl* window = WindowControl();
  if (window == nullptr || window == this) {
    if (widget_ == nullptr) throw CException("Control handle is not allocated");
    widget_->setFocus(Qt::OtherFocusReason);
    return;
  }
  window->OnControlFocusRequested(this);
}

void CControl::Invalidate() {
  Handle()->update();
}

void CControl::OnActivateChanged() {
  for (CControl* child : children_) child->OnActivateChanged();
}

void CControl::OnFocusChanged() {
  for (CControl* child : children_) child->OnFocusChanged();
}

void CControl::OnChildChanged(CControl* control) {
  for (CControl* child : children_) child->OnChildChanged(control);
}

bool CControl::OnDefaultKey() {
  for (CControl* child : children_) {
    if (child->OnDefaultKey()) return true;
  }
  return false;
}

bool CControl::OnCancelKey() {
  for (CControl* child : children_) {
    if (child->OnCancelKey()) return true;
  }
  return false;
}

void CControl::NotifyForm(int32_t code) {
  if (creating_handle_) return;
  if (CControl* window = WindowControl(); window != nullptr && window != this) {
    window->OnControlNotified(this, code);
  }
}

}  // namespace dactyra
