#include "ui/message_box_size.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace dactyra {
namespace {

// Beside the caption a title bar holds the window's icon and up to three buttons, each
// about as wide as the bar is high, and some padding at its ends.
constexpr int kTitleBarButtons = 4;
constexpr int kTitleBarPadding = 24;
// Besides its text a box needs its frame, the row of buttons and the margins.
constexpr int kBoxChromeHeight = 120;
// A text that scrolls still shows this many lines.
constexpr int kLeastScrolledLines = 3;
// Room for the box's columns besides the icon and the text (an indent and the spacing).
constexpr int kColumnsAllowance = 32;
// A rectangle larger than any text, to measure one unwrapped.
constexpr int kUnbounded = 1000000;

// Past this width Qt's box stops wrapping at words and cuts anywhere in a word (its own
// limit, from the screen's available width).
int WidestWrappedAtWords(int available_width) {
  return available_width <= 1024 ? available_width : std::min(available_width - 480, 1000);
}

}  // namespace

void FitMessageBox(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QScreen* screen = box.parentWidget() != nullptr ? box.parentWidget()->screen()
                                                  : QGuiApplication::primaryScreen();
  if (grid == nullptr || label == nullptr || screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins margins = grid->contentsMargins();
  const int spacing = std::max(grid->horizontalSpacing(), 0);
  int icon = 0;
  if (auto* icon_label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
      icon_label != nullptr && !icon_label->pixmap().isNull()) {
    icon = icon_label->sizeHint().width() + spacing;
  }

  // The longest line as it stands (tabs expanded as the label draws them).
  const QFontMetrics metrics(label->font());
  const int text_width =
      metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), Qt::TextExpandTabs, label->text())
          .width() +
      2 * label->margin() + 2;
  QFont caption_font = QApplication::font();
  caption_font.setBold(true);
  const QFontMetrics caption_metrics(caption_font);
  const int caption_width = caption_metrics.horizontalAdvance(box.windowTitle()) +
                            kTitleBarButtons * (caption_metrics.height() + 6) + kTitleBarPadding;
  const int sides = margins.left() + margins.right();
  const int widest = WidestWrappedAtWords(area.width());
  // The text keeps its lines whole as far as the screen allows; the box's other columns
  // (icon, indent, spacing) are estimated generously so that it stays within the limit.
  const int label_width = std::min(text_width, widest - sides - icon - kColumnsAllowance);
  label->setMinimumWidth(label_width);
  // A row of its own across the box makes room for the caption.
  const int caption_room = std::min(caption_width, widest) - sides;
  grid->addItem(new QSpacerItem(caption_room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());

  const int text_height = metrics
                              .boundingRect(QRect(0, 0, label_width, kUnbounded),
                                            Qt::TextExpandTabs | Qt::TextWordWrap, label->text())
                              .height();
  const int room = area.height() - kBoxChromeHeight;
  if (text_height <= room) return;
  // Taller than the screen: the text scrolls, the buttons stay in view.
  int row = 0, column = 0, row_span = 0, column_span = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &row_span, &column_span);
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(&box);
  scroll->setObjectName(QStringLiteral("messageTextScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(label);
  // The scroll bar comes beside the text, not out of its width.
  const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int scroll_width = std::min(label_width + bar, widest - sides - icon - kColumnsAllowance);
  label->setMinimumWidth(scroll_width - bar);
  scroll->setMinimumSize(scroll_width, std::max(room, kLeastScrolledLines * metrics.height()));
  grid->addWidget(scroll, row, column, row_span, column_span);
}

}  // namespace dactyra
