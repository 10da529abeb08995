#pragma once

#include "ColumnLimits.h"

#include <QHash>
#include <QString>

namespace morv {

class DbConnection;

// The columns of the target database as its own catalogue declares them, read in one statement:
// every column of every table of the connection's default schema, with the width of a text, the
// range of a number or a date, as that database measures them. Whatever asks what a value may
// be before it is sent (the conversion's check of each line, a look at the target) reads them
// here.
class TargetColumns {
public:
    TargetColumns() = default;
    // Throws a Failure where the catalogue cannot be read.
    static TargetColumns read(DbConnection& connection);
    // The table and column as the program names them, the catalogue's case aside; null where the
    // catalogue has no such column.
    const ColumnLimits* find(const QString& table, const QString& column) const;

private:
    // By "table.column", case folded.
    QHash<QString, ColumnLimits> byName_;
};

} // namespace morv
