#include "ui/edits.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "base/exception.h"

namespace dactyra {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

QAbstractScrollArea* ScrollAreaOf(QWidget* widget) {
  return qobject_cast<QAbstractScrollArea*>(widget);
}

void CheckLineIndex(int32_t index, int32_t limit) {
  if (index < 0 || index > limit) throw CException("Edit line index out of bounds");
}

}  // namespace

CEdit::CEdit() {
  SetBounds(0, 0, 50, 20);
  SetClientEdge(true);
  SetTabStop(true);
}

QWidget* CEdit::CreateMultiLineWidget(QWidget* parent) {
  return new QPlainTextEdit(parent);
}

QWidget* CEdit::CreateWidget(QWidget* parent) {
  if (!multi_line_) {
    auto* edit = new QLineEdit(parent);
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [this] { NotifyForm(kCommandTextChanged); });
    return edit;
  }
  QWidget* widget = CreateMultiLineWidget(parent);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [this, plain] {
      if (plain->hasFocus()) NotifyForm(kCommandTextChanged);
    });
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    QObject::connect(rich, &QTextEdit::textChanged, rich, [this, rich] {
      if (rich->hasFocus()) NotifyForm(kCommandTextChanged);
    });
  }
  return widget;
}

void CEdit::ApplyOptions() {
  QWidget* widget = Widget();
  if (widget == nullptr) return;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setReadOnly(read_only_);
    return;
  }
  const auto vertical = vertical_scroll_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  const auto horizontal = horizontal_scroll_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  ScrollAreaOf(widget)->setVerticalScrollBarPolicy(vertical);
  ScrollAreaOf(widget)->setHorizontalScrollBarPolicy(horizontal);
  // Read-only text is still read from the keyboard: the cursor keys, Page Up and Down,
  // Ctrl+Home and Ctrl+End move through it (Qt's read-only edits take the mouse only).
  const Qt::TextInteractionFlags reading = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setReadOnly(read_only_);
    if (read_only_) plain->setTextInteractionFlags(reading);
    plain->setLineWrapMode(auto_scroll_ ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    rich->setReadOnly(read_only_);
    if (read_only_) rich->setTextInteractionFlags(reading);
    rich->setLineWrapMode(auto_scroll_ ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  }
}

void CEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  ApplyOptions();
}

void CEdit::SetScrollBars(bool vertical, bool horizontal) {
  vertical_scroll_ = vertical;
  horizontal_scroll_ = horizontal;
  ApplyOptions();
}

QTextDocument* CEdit::Document() const {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) return plain->document();
  if (auto* rich = qobject_cast<QTextEdit*>(Widget())) return rich->document();
  return nullptr;
}

void CEdit::ApplyText() {
  ApplyOptions();
  const QString text = QString::fromStdString(CControl::GetText());
  if (auto* edit = qobject_cast<QLineEdit*>(Widget())) {
    edit->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(Widget())) {
    rich->setPlainText(text);
  }
}

std::string CEdit::GetText() const {
  if (auto* edit = qobject_cast<QLineEdit*>(Widget())) return edit->text().toStdString();
  if (QTextDocument* document = Document()) return document->toPlainText().toStdString();
  return CControl::GetText();
}

bool CEdit::OnWidgetEvent(QEvent* event) {
  if (event->type() != QEvent::KeyPress || !read_only_ || Document() == nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool to_end = key->key() == Qt::Key_End;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier ||
      (!to_end && key->key() != Qt::Key_Home)) {
    return false;
  }
  // The cursor goes with the view, so that the next keys move on from there.
  const auto place = to_end ? QTextCursor::End : QTextCursor::Start;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) plain->moveCursor(place);
  if (auto* rich = qobject_cast<QTextEdit*>(Widget())) rich->moveCursor(place);
  QScrollBar* bar = ScrollAreaOf(Widget())->verticalScrollBar();
  bar->setValue(to_end ? bar->maximum() : bar->minimum());
  return true;
}

void CEdit::OnHandleDestroying() {
  StoreText(GetText());
}

std::vector<std::string> CEdit::StoredLines() const {
  return SplitLines(GetText());
}

void CEdit::StoreLines(const std::vector<std::string>& lines) {
  SetText(JoinLines(lines));
}

int32_t CEdit::LineCount() const {
  if (QTextDocument* document = Document()) return document->blockCount();
  return static_cast<int32_t>(StoredLines().size());
}

std::string CEdit::GetLine(int32_t index) const {
  CheckLineIndex(index, LineCount() - 1);
  if (QTextDocument* document = Document()) {
    return document->findBlockByNumber(index).text().toStdString();
  }
  return StoredLines()[static_cast<size_t>(index)];
}

void CEdit::SetLine(int32_t index, const std::string& text) {
  CheckLineIndex(index, LineCount() - 1);
  if (QTextDocument* document = Document()) {
    QTextCursor cursor(document->findBlockByNumber(index));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(text));
    return;
  }
  std::vector<std::string> lines = StoredLines();
  lines[static_cast<size_t>(index)] = text;
  StoreLines(lines);
}

void CEdit::InsertLine(int32_t index, const std::string& text) {
  const int32_t count = LineCount();
  CheckLineIndex(index, count);
  if (QTextDocument* document = Document()) {
    QTextCursor cursor(document);
    if (index == count) {
      cursor.movePosition(QTextCursor::End);
      cursor.insertBlock();
      cursor.insertText(QString::fromStdString(text));
    } else {
      cursor = QTextCursor(document->findBlockByNumber(index));
      cursor.insertText(QString::fromStdString(text));
      cursor.insertBlock();
    }
    return;
  }
  std::vector<std::string> lines = StoredLines();
  lines.insert(lines.begin() + index, text);
  StoreLines(lines);
}

void CEdit::AppendText(const std::string& text) {
  if (QTextDocument* document = Document()) {
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromStdString(text));
    return;
  }
  SetText(GetText() + text);
}

void CEdit::ScrollToEnd() {
  if (auto* area = ScrollAreaOf(Widget())) {
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}

bool CEdit::IsScrolledToEnd() const {
  auto* area = ScrollAreaOf(Widget());
  if (area == nullptr) return true;
  const QScrollBar* bar = area->verticalScrollBar();
  return !bar->isVisible() || !bar->isEnabled() || bar->value() >= bar->maximum();
}

CRichEdit::CRichEdit() {
  SetMultiLine(true);
}

QWidget* CRichEdit::CreateMultiLineWidget(QWidget* parent) {
  auto* edit = new QTextEdit(parent);
  edit->setAcceptRichText(false);
  return edit;
}

}  // namespace dactyra
