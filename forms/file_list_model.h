// The file list editor's table: three columns (finger ID, resolution, file name) over a
// CFileList. Rows are not stored; data() reads the entry a cell belongs to when the view asks,
// so a list of any length costs what is on screen.
#pragma once

#include <QAbstractTableModel>

#include "filelists/file_list.h"

namespace dactyra {

class CFileListModel : public QAbstractTableModel {
 public:
  enum Column { kFingerIdColumn = 0, kResolutionColumn = 1, kFileNameColumn = 2, kColumnCount };

  // The list stays owned by the caller and must outlive the model.
  explicit CFileListModel(CFileList& list, QObject* parent = nullptr);

  CFileList& List() { return list_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Changes made to the list directly are announced with these: a change of whole rows'
  // count or order resets the view; a change of rows' values in place redraws them.
  void BeginListReset() { beginResetModel(); }
  void EndListReset() { endResetModel(); }
  void RowsChanged(int first, int last);

  // Column widths of the editor's view.
  static int ColumnWidth(int column);

 private:
  CFileList& list_;
};

}  // namespace dactyra
