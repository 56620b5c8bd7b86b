#include "ui/static_controls.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace dactyra {

namespace {

// A label that cuts a text too long for it with an ellipsis.
class ElidingLabel : public QLabel {
 public:
  ElidingLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {}
  void SetMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (mode_ == Qt::ElideNone || wordWrap()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
    painter.drawText(area, static_cast<int>(alignment()), shown);
  }

 private:
  Qt::TextElideMode mode_;
};

Qt::TextElideMode ElideModeOf(CLabel::Ellipsis ellipsis) {
  switch (ellipsis) {
    case CLabel::Ellipsis::kEnd:
    case CLabel::Ellipsis::kWord:
      return Qt::ElideRight;
    case CLabel::Ellipsis::kPath:
      return Qt::ElideMiddle;
    case CLabel::Ellipsis::kNone:
      break;
  }
  return Qt::ElideNone;
}

}  // namespace

QWidget* CStatic::CreateWidget(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

void CStatic::ApplyText() {
  static_cast<QLabel*>(Widget())->setText(QString::fromStdString(GetText()));
}

CLabel::CLabel() {
  SetBounds(0, 0, 32, 14);
}

QWidget* CLabel::CreateWidget(QWidget* parent) {
  auto* label = new ElidingLabel(ElideModeOf(ellipsis_), parent);
  label->setFocusPolicy(Qt::NoFocus);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void CLabel::OnHandleCreated() {
  auto* label = static_cast<QLabel*>(Widget());
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (alignment_ == Alignment::kCenter) horizontal = Qt::AlignHCenter;
  if (alignment_ == Alignment::kRight) horizontal = Qt::AlignRight;
  label->setAlignment(horizontal | Qt::AlignTop);
  label->setWordWrap(word_wrap_);
}

std::string CLabel::DisplayText() const {
  const std::string text = GetText();
  if (no_prefix_) return text;
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

void CLabel::ApplyText() {
  static_cast<QLabel*>(Widget())->setText(QString::fromStdString(DisplayText()));
}

void CLabel::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  if (HasHandle()) OnHandleCreated();
}

void CLabel::SetWordWrap(bool wrap) {
  word_wrap_ = wrap;
  if (HasHandle()) OnHandleCreated();
}

void CLabel::SetNoPrefix(bool no_prefix) {
  no_prefix_ = no_prefix;
  if (HasHandle()) ApplyText();
}

void CLabel::SetEllipsis(Ellipsis ellipsis) {
  ellipsis_ = ellipsis;
  if (HasHandle()) static_cast<ElidingLabel*>(Widget())->SetMode(ElideModeOf(ellipsis));
}

CPicture::CPicture() {
  SetBounds(0, 0, 100, 100);
}

void CPicture::SetBitmap(const QImage& image) {
  image_ = image;
  if (!image.isNull()) SetBounds(X(), Y(), image.width(), image.height());
  if (HasHandle()) OnHandleCreated();
}

void CPicture::OnHandleCreated() {
  static_cast<QLabel*>(Widget())->setPixmap(QPixmap::fromImage(image_));
}

}  // namespace dactyra
