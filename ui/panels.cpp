#include "ui/panels.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/error_reporting.h"
#include "ui/form.h"

namespace dactyra {

namespace {

// Halves away from zero.
int32_t Rounded(double value) {
  return static_cast<int32_t>(std::lround(value));
}

// A container widget that Tab passes over.
class PanelWidget : public QWidget {
 public:
  explicit PanelWidget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }
};

// The parent's client length along an axis.
int32_t ParentLength(const CControl* control, bool vertical) {
  const CControl* parent = control->Parent();
  if (parent == nullptr) return 0;
  if (const QWidget* client = parent->ClientWidget()) {
    return vertical ? client->height() : client->width();
  }
  int32_t length = vertical ? parent->Height() : parent->Width();
  if (dynamic_cast<const CCaptionPanel*>(parent) != nullptr && vertical) {
    length -= CCaptionPanel::CaptionHeight();
  }
  return length;
}

}  // namespace

QWidget* CPanel::CreateWidget(QWidget* parent) {
  return new PanelWidget(parent);
}

// The caption panel's window: the caption bar painted on top, the client area below it.
class CaptionPanelWidget : public QWidget {
 public:
  CaptionPanelWidget(CCaptionPanel* panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setFocusPolicy(Qt::NoFocus);
    client_ = new QWidget(this);
    client_->setFocusPolicy(Qt::NoFocus);
  }
  QWidget* Client() const { return client_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int caption = CCaptionPanel::CaptionHeight();
    client_->setGeometry(0, caption, width(), std::max(height() - caption, 0));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int bar = CCaptionPanel::CaptionHeight() - 2;
    const QPalette::ColorGroup group = panel_->IsActive() ? QPalette::Active : QPalette::Inactive;
    const QColor start = panel_->IsActive() ? palette().color(group, QPalette::Highlight)
                                            : palette().color(group, QPalette::Mid);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, start.lighter(150));
    painter.fillRect(QRect(0, 0, width(), bar), gradient);
    painter.setPen(panel_->IsActive() ? palette().color(group, QPalette::HighlightedText)
                                      : palette().color(group, QPalette::WindowText));
    painter.drawText(QRect(4, 0, width() - 8, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(panel_->GetText()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    GuardedCall([this] { panel_->TakeFocus(); });
    QWidget::mousePressEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == client_ && event->type() == QEvent::MouseButtonPress) {
      GuardedCall([this] { panel_->TakeFocus(); });
    }
    return false;
  }

 private:
  CCaptionPanel* panel_;
  QWidget* client_;
};

int32_t CCaptionPanel::CaptionHeight() {
  return QFontMetrics(QApplication::font()).height() + 4 + 2;
}

QWidget* CCaptionPanel::CreateWidget(QWidget* parent) {
  auto* widget = new CaptionPanelWidget(this, parent);
  client_ = widget->Client();
  // Clicks on the client area (not on a control) move the focus in as well.
  client_->installEventFilter(widget);
  return widget;
}

void CCaptionPanel::OnHandleDestroying() {
  client_ = nullptr;
}

void CCaptionPanel::ApplyText() {
  Widget()->update();
}

void CCaptionPanel::TakeFocus() {
  CForm* form = GetForm();
  if (form == nullptr) return;
  if (last_focused_ != nullptr && Contains(last_focused_) && last_focused_->CanFocus()) {
    form->SetFocusedControl(last_focused_);
    return;
  }
  // Depth first: the first control that is visible, enabled and a tab stop.
  std::vector<CControl*> pending(Children().rbegin(), Children().rend());
  while (!pending.empty()) {
    CControl* control = pending.back();
    pending.pop_back();
    if (control->IsTabStop() && control->CanFocus()) {
      form->SetFocusedControl(control);
      return;
    }
    pending.insert(pending.end(), control->Children().rbegin(), control->Children().rend());
  }
}

void CCaptionPanel::UpdateActive() {
  CForm* form = GetForm();
  CControl* focused = form != nullptr ? form->FocusedControl() : nullptr;
  const bool inside = focused != nullptr && focused != this && Contains(focused);
  if (inside) last_focused_ = focused;
  const bool active = form != nullptr && form->IsActive() && inside;
  if (active == active_) return;
  active_ = active;
  if (HasHandle()) Widget()->update();
}

void CCaptionPanel::OnActivateChanged() {
  UpdateActive();
  CPanel::OnActivateChanged();
}

void CCaptionPanel::OnFocusChanged() {
  UpdateActive();
  CPanel::OnFocusChanged();
}

// --- Splitters ---

CSplitter::CSplitter() = default;

void CSplitter::SetRatio(float ratio) {
  ratio_ = std::clamp(ratio, 0.0f, 1.0f);
}

void CSplitter::SetLeastLengths(int32_t first, int32_t second) {
  least_first_ = std::max(first, 0);
  least_second_ = std::max(second, 0);
}

bool CSplitter::KeepsLeast(int32_t space, int32_t by_ratio) const {
  return space >= least_first_ + least_second_ &&
         (by_ratio < least_first_ || space - by_ratio < least_second_);
}

int32_t CSplitter::FirstLength() const {
  const int32_t space = std::max(AreaEnd() - AreaStart() - kThickness, 0);
  const int32_t first = Rounded(space * static_cast<double>(ratio_));
  if (KeepsLeast(space, first)) return std::clamp(first, least_first_, space - least_second_);
  return first;
}

int32_t CSplitter::SecondLength() const {
  const int32_t space = std::max(AreaEnd() - AreaStart() - kThickness, 0);
  const int32_t first = Rounded(space * static_cast<double>(ratio_));
  if (KeepsLeast(space, first)) return space - FirstLength();
  return Rounded(space * (1.0 - static_cast<double>(ratio_)));
}

void CSplitter::OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (button != 0) return;
  dragging_ = true;
  grab_ = Along(x, y) - Along(0, 0);
  Handle()->grabMouse();
}

void CSplitter::OnMouseMove(int32_t x, int32_t y) {
  if (!dragging_) return;
  const int32_t space = AreaEnd() - AreaStart() - kThickness;
  if (space <= 0) return;
  const int32_t new_start = Along(x, y) - grab_;
  SetRatio(static_cast<float>(new_start - AreaStart()) / static_cast<float>(space));
  NotifyForm(kCommandSplitterMoved);
}

void CSplitter::OnMouseUp(int32_t, int32_t, int32_t) {
  if (!dragging_) return;
  dragging_ = false;
  if (HasHandle()) Widget()->releaseMouse();
}

CHSplitter::CHSplitter() {
  SetBounds(0, 0, 100, kThickness);
}

QWidget* CHSplitter::CreateWidget(QWidget* parent) {
  QWidget* widget = CSplitter::CreateWidget(parent);
  widget->setCursor(Qt::SplitVCursor);
  return widget;
}

int32_t CHSplitter::AreaStart() const {
  return previous_ != nullptr ? previous_->Y() + previous_->Height() : 0;
}

int32_t CHSplitter::AreaEnd() const {
  return following_ != nullptr ? following_->Y() : ParentLength(this, true);
}

void CHSplitter::Layout(int32_t x, int32_t width, CControl* upper, CControl* lower) {
  const int32_t start = AreaStart();
  const int32_t first = FirstLength();
  const int32_t second = SecondLength();
  if (upper != nullptr) upper->SetBounds(x, start, width, first);
  SetBounds(x, start + first, width, kThickness);
  if (lower != nullptr) lower->SetBounds(x, start + first + kThickness, width, second);
}

CVSplitter::CVSplitter() {
  SetBounds(0, 0, kThickness, 100);
}

QWidget* CVSplitter::CreateWidget(QWidget* parent) {
  QWidget* widget = CSplitter::CreateWidget(parent);
  widget->setCursor(Qt::SplitHCursor);
  return widget;
}

int32_t CVSplitter::AreaStart() const {
  return previous_ != nullptr ? previous_->X() + previous_->Width() : 0;
}

int32_t CVSplitter::AreaEnd() const {
  return following_ != nullptr ? following_->X() : ParentLength(this, false);
}

void CVSplitter::Layout(int32_t y, int32_t height, CControl* left, CControl* right) {
  const int32_t start = AreaStart();
  const int32_t first = FirstLength();
  const int32_t second = SecondLength();
  if (left != nullptr) left->SetBounds(start, y, first, height);
  SetBounds(start + first, y, kThickness, height);
  if (right != nullptr) right->SetBounds(start + first + kThickness, y, second, height);
}

}  // namespace dactyra
