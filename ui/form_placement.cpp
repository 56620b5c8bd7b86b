// Where a form's window goes and how large it is: the stored bounds and position mode, inside
// the available area of its screen.
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/form.h"
#include "ui/form_window.h"

namespace dactyra {
namespace {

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

int MenuBarHeight(const QWidget* window) {
  const auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
  return bar != nullptr ? bar->sizeHint().height() : 0;
}

}  // namespace

void CForm::SetClientSize(int32_t width, int32_t height) {
  SetBounds(X(), Y(), width, height);
}

void CForm::SetMinimumClientSize(int32_t width, int32_t height) {
  minimum_client_width_ = std::max(width, 0);
  minimum_client_height_ = std::max(height, 0);
  if (HasHandle()) FitWindow(FrameOf(Widget()), false, QPoint());
}

void CForm::ApplyBounds() {
  if (HasHandle()) PlaceWindow();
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

}  // namespace dactyra
