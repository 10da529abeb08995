#include "TargetColumns.h"

#include "DbConnection.h"
#include "Statement.h"

namespace morv {

namespace {

QString key(const QString& table, const QString& column)
{
    return (table + u'.' + column).toCaseFolded();
}

} // namespace

TargetColumns TargetColumns::read(DbConnection& connection)
{
    const DatabaseBackend& backend = connection.backend();
    const CatalogueQuery query = backend.columnTypes();
    TargetColumns target;
    connection.readRows(query.sql, query.parameters, [&](const Statement& row) {
        target.byName_.insert(
            key(row.value(0).toString(), row.value(1).toString()),
            backend.columnLimits(row.value(2).toString(), row.value(3), row.value(4).toString()));
    });
    return target;
}

const ColumnLimits* TargetColumns::find(const QString& table, const QString& column) const
{
    const auto found = byName_.constFind(key(table, column));
    return found == byName_.constEnd() ? nullptr : &*found;
}

} // namespace morv
