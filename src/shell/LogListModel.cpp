#include "LogListModel.h"

namespace morv {

int LogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant LogListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_ || role != Qt::DisplayRole)
        return QVariant();
    return lines_.at(index.row());
}

void LogListModel::append(const QStringList& lines)
{
    lines_.append(lines);
}

bool LogListModel::flush()
{
    const int total = int(lines_.size());
    if (total == shown_)
        return false;
    beginInsertRows(QModelIndex(), shown_, total - 1);
    shown_ = total;
    endInsertRows();
    return true;
}

void LogListModel::clear()
{
    beginResetModel();
    lines_.clear();
    shown_ = 0;
    endResetModel();
}

} // namespace morv
