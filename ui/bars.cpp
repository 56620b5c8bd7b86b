#include "ui/bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <algorithm>

#include "base/exception.h"

namespace dactyra {

CProgressBar::CProgressBar() {
  SetBounds(0, 0, 100, 16);
}

QWidget* CProgressBar::CreateWidget(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setFocusPolicy(Qt::NoFocus);
  return bar;
}

void CProgressBar::OnHandleCreated() {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setRange(minimum_, maximum_);
  bar->setValue(position_);
}

void CProgressBar::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
  if (HasHandle()) OnHandleCreated();
}

void CProgressBar::SetPosition(int32_t position) {
  position_ = std::clamp(position, minimum_, maximum_);
  if (HasHandle()) OnHandleCreated();
}

void CProgressBar::Step() {
  int64_t next = int64_t{position_} + step_;
  if (next > maximum_) next = minimum_ + (next - maximum_) - 1;
  SetPosition(static_cast<int32_t>(next));
}

CTrackBar::CTrackBar() {
  SetBounds(0, 0, 100, 24);
  SetTabStop(true);
}

QWidget* CTrackBar::CreateWidget(QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setTickPosition(QSlider::TicksBelow);
  QObject::connect(slider, &QSlider::actionTriggered, slider, [this, slider](int) {
    // The thumb moves after the action: report the value it moves to.
    position_ = slider->sliderPosition();
    NotifyForm(kCommandScrolled);
  });
  return slider;
}

void CTrackBar::OnHandleCreated() {
  auto* slider = static_cast<QSlider*>(Widget());
  slider->setRange(minimum_, maximum_);
  slider->setValue(position_);
}

void CTrackBar::OnHandleDestroying() {
  position_ = static_cast<QSlider*>(Widget())->value();
}

void CTrackBar::SetRange(int32_t minimum, int32_t maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
  if (HasHandle()) OnHandleCreated();
}

void CTrackBar::SetPosition(int32_t position) {
  position_ = std::clamp(position, minimum_, maximum_);
  if (HasHandle()) static_cast<QSlider*>(Widget())->setValue(position_);
}

int32_t CTrackBar::GetPosition() const {
  return HasHandle() ? static_cast<QSlider*>(Widget())->sliderPosition() : position_;
}

CStatusBar::CStatusBar() {
  SetBounds(0, 0, 300, 22);
}

void CStatusBar::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index > limit) throw CException("Status bar part index out of bounds");
}

void CStatusBar::InsertPart(int32_t index, int32_t width, const std::string& text,
                            PartStyle style) {
  CheckIndex(index, PartCount());
  if (PartCount() >= kMaxParts) throw CException("Max status bar part count achieved");
  parts_.insert(parts_.begin() + index, Part{width, text, style});
  Rebuild();
}

void CStatusBar::SetPartText(int32_t index, const std::string& text) {
  CheckIndex(index, PartCount() - 1);
  parts_[static_cast<size_t>(index)].text = text;
  if (!HasHandle() || simple_) return;
  auto* label = Widget()->findChild<QLabel*>(QString("part%1").arg(index));
  if (label != nullptr) label->setText(QString::fromStdString(text));
}

std::string CStatusBar::GetPartText(int32_t index) const {
  CheckIndex(index, PartCount() - 1);
  return parts_[static_cast<size_t>(index)].text;
}

void CStatusBar::SetSimple(bool simple) {
  simple_ = simple;
  Rebuild();
}

void CStatusBar::SetSimpleText(const std::string& text) {
  simple_text_ = text;
  Rebuild();
}

QWidget* CStatusBar::CreateWidget(QWidget* parent) {
  auto* bar = new QWidget(parent);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(2);
  return bar;
}

void CStatusBar::OnHandleCreated() {
  QWidget* bar = Widget();
  auto* layout = static_cast<QHBoxLayout*>(bar->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto add_label = [&](const std::string& text, int32_t width, PartStyle style, int index) {
    auto* label = new QLabel(QString::fromStdString(text), bar);
    label->setObjectName(QString("part%1").arg(index));
    if (style == PartStyle::kSunken) label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    if (style == PartStyle::kRaised) label->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    if (width >= 0) {
      label->setFixedWidth(width);
      layout->addWidget(label);
    } else {
      layout->addWidget(label, 1);
    }
  };
  if (simple_) {
    add_label(simple_text_, -1, PartStyle::kNoBorder, 255);
    return;
  }
  bool stretched = false;
  for (size_t i = 0; i < parts_.size(); ++i) {
    add_label(parts_[i].text, parts_[i].width, parts_[i].style, static_cast<int>(i));
    stretched = stretched || parts_[i].width < 0;
  }
  if (!stretched) layout->addStretch(1);
}

void CStatusBar::Rebuild() {
  if (HasHandle()) OnHandleCreated();
}

}  // namespace dactyra
