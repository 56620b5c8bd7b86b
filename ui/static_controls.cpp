#include "ui/static_controls.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/error_reporting.h"
#include "ui/form.h"
#include "ui/radio_button.h"

namespace dactyra {

namespace {

// A label that cuts a text too long for it with an ellipsis, and whose mnemonic goes to its
// control. Qt underlines a label's mnemonic and takes its key only for a label with a buddy:
// the label stands in as its own buddy (the control it names may have no window yet, or may
// not take the focus), and the key is handed to the control here.
class ElidingLabel : public QLabel {
 public:
  ElidingLabel(Qt::TextElideMode mode, CLabel* label, QWidget* parent)
      : QLabel(parent), mode_(mode), label_(label) {}
  void SetMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update();
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Shortcut) {
      GuardedCall([this] { label_->TakeMnemonic(); });
      return true;
    }
    return QLabel::event(event);
  }
  void paintEvent(QPaintEvent* event) override {
    if (mode_ == Qt::ElideNone || wordWrap()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
    const int mnemonic = buddy() != nullptr ? Qt::TextShowMnemonic : 0;
    painter.drawText(area, static_cast<int>(alignment()) | mnemonic, shown);
  }

 private:
  Qt::TextElideMode mode_;
  CLabel* label_;
};

// The character after the first single "&" ("&&" is a literal ampersand); 0 for none.
char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&')
      return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    ++i;
  }
  return 0;
}

// Every control of the form, depth first in creation order.
void CollectInOrder(CControl* control, std::vector<CControl*>& order) {
  order.push_back(control);
  for (CControl* child : control->Children()) CollectInOrder(child, order);
}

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
  auto* label = new ElidingLabel(ElideModeOf(ellipsis_), this, parent);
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

char CLabel::Mnemonic() const {
  return no_prefix_ ? 0 : MnemonicOf(GetText());
}

CControl* CLabel::NamedControl() {
  if (focus_control_ != nullptr) return focus_control_;
  CForm* form = GetForm();
  if (form == nullptr) return nullptr;
  std::vector<CControl*> order;
  CollectInOrder(form, order);
  auto at = std::find(order.begin(), order.end(), this);
  for (++at; at < order.end(); ++at) {
    if ((*at)->IsTabStop()) return *at;
  }
  return nullptr;
}

namespace {

// A group of radio buttons is entered at its checked button: the first control of the run of
// radio buttons from `control` on that is checked, else `control` itself.
CControl* CheckedOfGroup(CControl* control) {
  const CControl* parent = control->Parent();
  if (dynamic_cast<CRadioButton*>(control) == nullptr || parent == nullptr) return control;
  const std::vector<CControl*>& siblings = parent->Children();
  for (auto at = std::find(siblings.begin(), siblings.end(), control); at < siblings.end(); ++at) {
    auto* radio = dynamic_cast<CRadioButton*>(*at);
    if (radio == nullptr) break;
    if (radio->IsChecked() && radio->CanFocus()) return radio;
  }
  return control;
}

}  // namespace

void CLabel::TakeMnemonic() {
  CControl* named = NamedControl();
  CForm* form = GetForm();
  if (named == nullptr || form == nullptr) return;
  std::vector<CControl*> order;
  CollectInOrder(form, order);
  for (auto at = std::find(order.begin(), order.end(), named); at < order.end(); ++at) {
    if ((*at)->IsTabStop() && (*at)->CanFocus()) {
      // As a shortcut: an edit then selects its text, so that typing replaces it.
      CheckedOfGroup(*at)->Widget()->setFocus(Qt::ShortcutFocusReason);
      return;
    }
  }
}

std::string CLabel::DisplayText() const {
  const std::string text = GetText();
  // With a mnemonic Qt draws the text: it underlines the letter and shows "&&" as one.
  if (no_prefix_ || Mnemonic() != 0) return text;
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

void CLabel::ApplyText() {
  auto* label = static_cast<QLabel*>(Widget());
  label->setText(QString::fromStdString(DisplayText()));
  label->setBuddy(Mnemonic() != 0 ? label : nullptr);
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
