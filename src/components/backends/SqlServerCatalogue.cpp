// What SQL Server's catalogue is asked, in the login's default schema.
#include "SqlServerBackend.h"

namespace morv {

CatalogueQuery SqlServerBackend::tableColumns() const
{
    return {QStringLiteral("SELECT t.name, c.name, 0 FROM sys.tables t JOIN sys.columns c ON "
                           "c.object_id = t.object_id WHERE t.schema_id = SCHEMA_ID() AND "
                           "c.column_id > ? ORDER BY t.name, c.column_id"),
            {0}};
}

CatalogueQuery SqlServerBackend::foreignKeys() const
{
    return {QStringLiteral(
                "SELECT OBJECT_NAME(k.parent_object_id), OBJECT_NAME(k.constraint_object_id), "
                "COL_NAME(k.parent_object_id, k.parent_column_id), "
                "OBJECT_NAME(k.referenced_object_id), COL_NAME(k.referenced_object_id, "
                "k.referenced_column_id), k.constraint_column_id FROM sys.foreign_key_columns k "
                "WHERE OBJECT_SCHEMA_NAME(k.parent_object_id) = SCHEMA_NAME() AND "
                "k.constraint_column_id > ? ORDER BY 1, 2, 6"),
            {0}};
}

std::optional<CatalogueQuery>
SqlServerBackend::selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const
{
    return CatalogueQuery{QStringLiteral("SELECT v.t, v.c FROM %1 WHERE "
                                         "COLUMNPROPERTY(OBJECT_ID(v.t), v.c, 'IsIdentity') = 1")
                              .arg(namesTable(columns, false)),
                          {}};
}

} // namespace morv
