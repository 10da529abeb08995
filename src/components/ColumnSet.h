#pragma once

#include <QHash>
#include <QStringList>

namespace morv {

// The column names of a table or a result, found by name in constant time: as spelt first,
// then regardless of case.
class ColumnSet {
public:
    explicit ColumnSet(QStringList names);

    const QStringList& names() const { return names_; }
    // -1 when no column has the name.
    int indexOf(const QString& name) const;

private:
    QStringList names_;
    QHash<QString, int> exact_;
    QHash<QString, int> folded_;
};

} // namespace morv
