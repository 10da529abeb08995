#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace morv {

// The run log's lines for the list box. A big run logs hundreds of thousands of lines; the
// list learns of new ones in batches, when the window next gets to draw, so it never pays
// per line for a view that nobody can read at that speed.
class LogListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void append(const QStringList& lines);
    // Tells the view of every line appended since the last time; true when there were any.
    bool flush();
    void clear();
    // Every line, the ones not yet shown included.
    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
    int shown_ = 0;
};

} // namespace morv
