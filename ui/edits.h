// Text controls: CEdit (a line, or lines of text) and CRichEdit (multi-line text with
// formatting, the logs' view). Lines set before the window exists appear when it is
// created; while it exists they are read from and written to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/control.h"

class QTextDocument;

namespace dactyra {

// An edit; 50 x 20, sunken, a tab stop. A change by the user tells the form
// (kCommandTextChanged). A multi-line edit that is not read-only takes Enter for a line
// break; every edit leaves Escape to the form's cancel button.
class CEdit : public CControl {
 public:
  CEdit();

  // Properties of the window's kind: set them before the window is created.
  void SetMultiLine(bool multi_line) { multi_line_ = multi_line; }
  bool IsMultiLine() const { return multi_line_; }
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const { return read_only_; }
  // Off: long lines wrap at the edit's width.
  void SetHorizontalAutoScroll(bool on) { auto_scroll_ = on; }
  void SetScrollBars(bool vertical, bool horizontal);

  std::string GetText() const override;

  // Lines: index 0 ... LineCount() - 1, InsertLine up to LineCount(). Raise
  // "Edit line index out of bounds".
  int32_t LineCount() const;
  std::string GetLine(int32_t index) const;
  void SetLine(int32_t index, const std::string& text);
  void InsertLine(int32_t index, const std::string& text);

  // The view of a multi-line edit: scrolled to its last line, and whether it shows it.
  void ScrollToEnd();
  bool IsScrolledToEnd() const;
  // Adds text at the end of the last line without scrolling.
  void AppendText(const std::string& text);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void ApplyText() override;
  void OnHandleDestroying() override;
  // Ctrl+Home and Ctrl+End in read-only text go all the way, so that a log scrolled to its
  // end follows new lines again.
  bool OnWidgetEvent(QEvent* event) override;
  // The document of a multi-line edit's window; null otherwise.
  QTextDocument* Document() const;
  // A multi-line window of the kind this edit shows (plain text; rich for CRichEdit).
  virtual QWidget* CreateMultiLineWidget(QWidget* parent);

 private:
  std::vector<std::string> StoredLines() const;
  void StoreLines(const std::vector<std::string>& lines);
  void ApplyOptions();

  bool multi_line_ = false;
  bool read_only_ = false;
  bool auto_scroll_ = true;
  bool vertical_scroll_ = false;
  bool horizontal_scroll_ = false;
};

// A multi-line edit that can show formatted text; the logs' view.
class CRichEdit : public CEdit {
 public:
  CRichEdit();

 protected:
  QWidget* CreateMultiLineWidget(QWidget* parent) override;
};

}  // namespace dactyra
