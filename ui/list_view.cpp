#include "ui/list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>

#include "base/exception.h"

namespace dactyra {

// The rows as Qt's views ask for them: each cell's text computed when shown.
class ListViewModel : public QAbstractTableModel {
 public:
  explicit ListViewModel(CListView* list) : list_(list) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : list_->item_count_;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(list_->ColumnCount(), 1);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole) return AlignmentOf(index.column());
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(list_->GetItemText(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section >= list_->ColumnCount()) return {};
    if (role == Qt::TextAlignmentRole) return AlignmentOf(section);
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(list_->columns_[static_cast<size_t>(section)].text);
  }
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void BeginAppend(int row) { beginInsertRows({}, row, row); }
  void EndAppend() { endInsertRows(); }
  void CellsChanged() {
    if (rowCount({}) > 0)
      emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
  }

 private:
  QVariant AlignmentOf(int column) const {
    if (column < 0 || column >= list_->ColumnCount()) return {};
    Qt::Alignment horizontal = Qt::AlignLeft;
    switch (list_->columns_[static_cast<size_t>(column)].alignment) {
      case CListView::Alignment::kCenter:
        horizontal = Qt::AlignHCenter;
        break;
      case CListView::Alignment::kRight:
        horizontal = Qt::AlignRight;
        break;
      case CListView::Alignment::kLeft:
        break;
    }
    return QVariant::fromValue(horizontal | Qt::AlignVCenter);
  }

  CListView* list_;
};

namespace {

// Cuts each column's long texts as the column says.
class ColumnDelegate : public QStyledItemDelegate {
 public:
  ColumnDelegate(const CListView& list, QObject* parent)
      : QStyledItemDelegate(parent), list_(list) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (list_.ColumnEllipsisOf(index.column()) == CListView::Ellipsis::kPath) {
      option->textElideMode = Qt::ElideMiddle;
    }
  }

 private:
  const CListView& list_;
};

QTreeView* View(QWidget* widget) {
  return static_cast<QTreeView*>(widget);
}

}  // namespace

CListView::CListView() : model_(std::make_unique<ListViewModel>(this)) {
  SetBounds(0, 0, 200, 100);
  SetClientEdge(true);
  SetTabStop(true);
}

CListView::~CListView() {
  DestroyHandle();
}

QWidget* CListView::CreateWidget(QWidget* parent) {
  auto* view = new QTreeView(parent);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(single_selection_ ? QAbstractItemView::SingleSelection
                                           : QAbstractItemView::ExtendedSelection);
  view->setHeaderHidden(!column_header_);
  view->header()->setSectionsClickable(false);
  view->header()->setStretchLastSection(false);
  view->setModel(model_.get());
  view->setItemDelegate(new ColumnDelegate(*this, view));
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                   [this] { NotifyForm(kCommandSelectionChanged); });
  QObject::connect(view, &QTreeView::activated, view,
                   [this] { NotifyForm(kCommandItemActivated); });
  return view;
}

void CListView::OnHandleCreated() {
  QTreeView* view = View(Widget());
  for (int32_t i = 0; i < ColumnCount(); ++i) {
    view->setColumnWidth(i, columns_[static_cast<size_t>(i)].width);
  }
}

void CListView::CheckItem(int32_t item) const {
  if (item < 0 || item >= item_count_) throw CException("List view item index out of bounds");
}

void CListView::CheckSubitem(int32_t subitem) const {
  if (subitem < 0 || subitem >= std::max(ColumnCount(), 1)) {
    throw CException("List view subitem index out of bounds");
  }
}

void CListView::AddColumn(const std::string& text, int32_t width, Alignment alignment,
                          Ellipsis ellipsis) {
  columns_.push_back({text, width, alignment, ellipsis});
  model_->Reset();
  if (HasHandle()) OnHandleCreated();
}

CListView::Ellipsis CListView::ColumnEllipsisOf(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) return Ellipsis::kEnd;
  return columns_[static_cast<size_t>(column)].ellipsis;
}

std::string CListView::GetColumnText(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw CException("List view column index out of bounds");
  }
  return columns_[static_cast<size_t>(column)].text;
}

void CListView::SetTextProvider(TextProvider provider) {
  provider_ = std::move(provider);
  model_->Reset();
}

void CListView::SetItemCount(int32_t count) {
  if (count < 0) count = 0;
  if (!provider_) rows_.resize(static_cast<size_t>(count));
  item_count_ = count;
  model_->Reset();
}

std::string CListView::GetItemText(int32_t item, int32_t subitem) const {
  CheckItem(item);
  CheckSubitem(subitem);
  if (provider_) return provider_(item, subitem);
  const auto& row = rows_[static_cast<size_t>(item)];
  return static_cast<size_t>(subitem) < row.size() ? row[static_cast<size_t>(subitem)] : "";
}

void CListView::SetItemText(int32_t item, int32_t subitem, const std::string& text) {
  CheckItem(item);
  CheckSubitem(subitem);
  if (provider_) return;
  auto& row = rows_[static_cast<size_t>(item)];
  if (row.size() <= static_cast<size_t>(subitem)) row.resize(static_cast<size_t>(subitem) + 1);
  row[static_cast<size_t>(subitem)] = text;
  const QModelIndex cell = model_->index(item, subitem);
  emit model_->dataChanged(cell, cell);
}

int32_t CListView::AddItem(const std::vector<std::string>& texts) {
  const int32_t index = item_count_;
  model_->BeginAppend(index);
  rows_.push_back(texts);
  ++item_count_;
  model_->EndAppend();
  return index;
}

void CListView::Refresh() {
  model_->CellsChanged();
}

int32_t CListView::GetSelectedCount() const {
  if (!HasHandle()) return 0;
  return static_cast<int32_t>(View(Widget())->selectionModel()->selectedRows().size());
}

int32_t CListView::GetNextSelected(int32_t start) const {
  if (!HasHandle()) return -1;
  const QItemSelectionModel* selection = View(Widget())->selectionModel();
  for (int32_t row = std::max(start + 1, 0); row < item_count_; ++row) {
    if (selection->isRowSelected(row, {})) return row;
  }
  return -1;
}

void CListView::Select(int32_t item, bool selected) {
  CheckItem(item);
  View(Handle())->selectionModel()->select(
      model_->index(item, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
          QItemSelectionModel::Rows);
}

void CListView::SelectAll() {
  View(Handle())->selectAll();
}

void CListView::SelectNone() {
  View(Handle())->clearSelection();
}

void CListView::EnsureVisible(int32_t item) {
  CheckItem(item);
  View(Handle())->scrollTo(model_->index(item, 0));
}

void CListView::SetRedraw(bool redraw) {
  Handle()->setUpdatesEnabled(redraw);
}

}  // namespace dactyra
