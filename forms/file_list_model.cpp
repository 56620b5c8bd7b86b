#include "forms/file_list_model.h"

#include <QString>

namespace dactyra {
namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CFileListModel::CFileListModel(CFileList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int CFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int CFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= list_.Count()) return QVariant();
  if (role == Qt::TextAlignmentRole && index.column() == kResolutionColumn) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  }
  if (role != Qt::DisplayRole) return QVariant();
  const CFileListEntry& entry = list_[index.row()];
  switch (index.column()) {
    case kFingerIdColumn:
      return Text(entry.finger_id);
    case kResolutionColumn:
      return QString::number(entry.resolution);
    case kFileNameColumn:
      return Text(entry.file_name);
    default:
      return QVariant();
  }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::TextAlignmentRole && section == kResolutionColumn) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  }
  if (role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case kFingerIdColumn:
      return QStringLiteral("Finger ID");
    case kResolutionColumn:
      return QStringLiteral("Resolution");
    case kFileNameColumn:
      return QStringLiteral("Filename");
    default:
      return QVariant();
  }
}

void CFileListModel::RowsChanged(int first, int last) {
  if (first > last) return;
  emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

int CFileListModel::ColumnWidth(int column) {
  constexpr int kWidths[kColumnCount] = {130, 70, 260};
  return column >= 0 && column < kColumnCount ? kWidths[column] : 0;
}

}  // namespace dactyra
