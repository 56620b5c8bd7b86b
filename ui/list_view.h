// CListView: rows of text in columns (a report). The rows are either stored in the object or
// asked for when shown (owner data: a text provider answers for each visible cell), so a
// list of 100,000 rows costs what is on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/control.h"

namespace dactyra {

class ListViewModel;

// 200 x 100, sunken, a tab stop. A change of selection tells the form
// (kCommandSelectionChanged), a double click or Enter on a row kCommandItemActivated.
class CListView : public CControl {
 public:
  using TextProvider = std::function<std::string(int32_t item, int32_t subitem)>;
  // Where a column's texts stand, its header's included.
  enum class Alignment { kLeft, kCenter, kRight };
  // How a text too long for its column is cut: at its end, or in the middle (a path keeps
  // its file's own name).
  enum class Ellipsis { kEnd, kPath };

  CListView();
  ~CListView() override;

  // Before the window is created.
  void SetSingleSelection(bool single) { single_selection_ = single; }
  void SetColumnHeader(bool shown) { column_header_ = shown; }

  // "List view column index out of bounds" for a bad column.
  void AddColumn(const std::string& text, int32_t width, Alignment alignment = Alignment::kLeft,
                 Ellipsis ellipsis = Ellipsis::kEnd);
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  std::string GetColumnText(int32_t column) const;
  // How the column cuts long texts (kEnd for a bad column).
  Ellipsis ColumnEllipsisOf(int32_t column) const;

  // Owner data: the provider answers for every cell; the item count is set from outside.
  void SetTextProvider(TextProvider provider);
  // Rows stored in the object grow or shrink with the count (new rows are empty).
  void SetItemCount(int32_t count);
  int32_t ItemCount() const { return item_count_; }
  // "List view item index out of bounds", "List view subitem index out of bounds".
  std::string GetItemText(int32_t item, int32_t subitem) const;
  void SetItemText(int32_t item, int32_t subitem, const std::string& text);
  // Appends a row of texts (stored rows only) and returns its index.
  int32_t AddItem(const std::vector<std::string>& texts);
  void DeleteAllItems() { SetItemCount(0); }
  // The owner's data changed: shown rows are asked for again.
  void Refresh();

  // Selection (needs the window; without one nothing is selected).
  int32_t GetSelectedCount() const;
  // The first selected row after start (-1: from the top); -1 when none.
  int32_t GetNextSelected(int32_t start) const;
  void Select(int32_t item, bool selected);
  void SelectAll();
  void SelectNone();
  void EnsureVisible(int32_t item);
  // Off: changes are not drawn until it is on again.
  void SetRedraw(bool redraw);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnHandleCreated() override;

 private:
  friend class ListViewModel;
  void CheckItem(int32_t item) const;
  void CheckSubitem(int32_t subitem) const;

  struct Column {
    std::string text;
    int32_t width;
    Alignment alignment;
    Ellipsis ellipsis;
  };
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
  TextProvider provider_;
  int32_t item_count_ = 0;
  bool single_selection_ = true;
  bool column_header_ = true;
  std::unique_ptr<ListViewModel> model_;
};

}  // namespace dactyra
